#include "cutter/cut_run.h"

namespace cutter {

CutRun::CutRun(std::ostream& out, std::ostream& err) : CutRun(out, err, currentDirectory()) {}

CutRun::CutRun(std::ostream& out, std::ostream& err, std::unique_ptr<OutputTarget> output)
    : out(out), err(err), output(std::move(output)) {}

void CutRun::reset() {
    WalkState::reset();
    tally = RunTally{};
    end = RunEnd{};
    outputFailed = false;
    readFailed = false;
}

}  // namespace cutter

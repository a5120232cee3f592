/*
 * Ties a run's writer to its output and image, and escapes names on request.
 */
#include "cutter/cut_run.h"

#include "platform/shown_text.h"

namespace cutter {

// `writer` takes the member, as the parameter is already moved from; it must stay declared after
// `output`.
CutRun::CutRun(std::ostream& out, std::ostream& err, std::unique_ptr<OutputTarget> output)
    : out(out), err(err), output(std::move(output)), writer(out, err, *this->output, image) {}

std::string CutRun::shown(const std::string& name) const {
    return escapeNames ? platform::escapedForDisplay(name) : name;
}

}  // namespace cutter

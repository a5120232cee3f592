#!/usr/bin/env python3
"""Checks every JSON document the tests left against d88info's schema.

    validate_json.py SCHEMA FOLDER

Fails when the folder holds no document: a check of nothing is no check.
"""
import json
import pathlib
import sys

import jsonschema


def main(schema_path, folder):
    schema = json.loads(pathlib.Path(schema_path).read_text(encoding="utf-8"))
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    documents = sorted(pathlib.Path(folder).glob("*.json")) if pathlib.Path(folder).is_dir() else []
    if not documents:
        print(f"no JSON document in {folder}: the tests that make them did not run")
        return 1
    failed = 0
    for path in documents:
        raw = path.read_bytes()
        try:
            document = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as error:
            print(f"{path.name}: not UTF-8 JSON: {error}")
            failed += 1
            continue
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors[:5]:
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"{path.name}: at /{where}: {error.message}")
        failed += bool(errors)
    print(f"{len(documents)} documents checked, {failed} not valid")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))

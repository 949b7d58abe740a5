#!/usr/bin/python3
# What the day suite reads in the data folder, as a person's files would be read by another
# program: nothing here writes.
#   day_data.py DATA plan TITLE FIELD   the field of the plan titled TITLE (pending or done,
#                                       plans.json first) as compact JSON; exit 1 when no plan
#   day_data.py DATA count              "PENDING DONE": the plans of plans.json and of
#                                       plans-archive.json
#   day_data.py DATA intact             every JSON file of the folder and of each backup set
#                                       parses; prints the ones that do not and exits 1
#   day_data.py DATA titles             the titles of every plan, sorted, one a line
import glob
import json
import os
import sys


def plans_of(path):
    try:
        with open(path, encoding="utf-8") as file:
            document = json.load(file)
    except FileNotFoundError:
        return []
    plans = document.get("plans", []) if isinstance(document, dict) else []
    return [plan for plan in plans if isinstance(plan, dict)]


def main():
    folder, what = sys.argv[1], sys.argv[2]
    pending = plans_of(os.path.join(folder, "plans.json"))
    done = plans_of(os.path.join(folder, "plans-archive.json"))
    if what == "plan":
        title, field = sys.argv[3], sys.argv[4]
        for plan in pending + done:
            if plan.get("title") == title:
                print(json.dumps(plan.get(field), ensure_ascii=False, separators=(",", ":")))
                return 0
        return 1
    if what == "count":
        print(len(pending), len(done))
        return 0
    if what == "titles":
        for title in sorted(str(plan.get("title")) for plan in pending + done):
            print(title)
        return 0
    if what == "intact":
        broken = []
        for path in sorted(glob.glob(os.path.join(folder, "*.json")) +
                           glob.glob(os.path.join(folder, "backups", "*", "*.json"))):
            try:
                with open(path, encoding="utf-8") as file:
                    json.load(file)
            except (OSError, ValueError) as error:
                broken.append(f"{os.path.relpath(path, folder)}: {error}")
        print("\n".join(broken))
        return 1 if broken else 0
    print(f"unknown request {what}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""An independent canonicaliser for the JSON export's checksums.

Reads an export document (the file named by the first argument) and prints, as one JSON
object, the SHA-256 of the canonical JSON of its "plans" and of its "tombstones": every text
trimmed of Unicode white space, CR LF and then lone CR turned into LF, keys sorted, no blanks.
"""
import hashlib
import json
import sys

# Unicode White_Space (Python's str.strip() takes a different set).
WHITE_SPACE = set('\t\n\x0b\x0c\r \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000') | {
    chr(code) for code in range(0x2000, 0x200B)}


def canonical(value):
    if isinstance(value, str):
        start, end = 0, len(value)
        while start < end and value[start] in WHITE_SPACE:
            start += 1
        while end > start and value[end - 1] in WHITE_SPACE:
            end -= 1
        return value[start:end].replace('\r\n', '\n').replace('\r', '\n')
    if isinstance(value, list):
        return [canonical(item) for item in value]
    if isinstance(value, dict):
        return {key: canonical(item) for key, item in value.items()}
    return value


def checksum(value):
    text = json.dumps(canonical(value), ensure_ascii=False, separators=(',', ':'), sort_keys=True)
    return hashlib.sha256(text.encode('utf-8')).hexdigest()


def main():
    with open(sys.argv[1], encoding='utf-8') as file:
        document = json.load(file)
    print(json.dumps({'checksum': checksum(document['plans']),
                      'tombstonesChecksum': checksum(document['tombstones'])}, sort_keys=True))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The lock annotations, checked by clang: every source under src/ compiled for syntax only
with -Wthread-safety and its warnings as errors, with the flags of a configured build's
compile_commands.json. The last line is "thread-safety: 1 passed, 0 failed" or "0 passed,
1 failed" after the findings.

Usage: scripts/check_thread_safety.py [BUILD-DIR]   (default build/release)
"""
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECK_FLAGS = ['-fsyntax-only', '-Wthread-safety', '-Werror=thread-safety',
               '-Wno-unknown-warning-option', '-Wno-unused-command-line-argument']


def fail(message):
    print(message, file=sys.stderr)
    print('thread-safety: 0 passed, 1 failed')
    sys.exit(1)


def clang_arguments(entry):
    """The build's arguments for one source, without the compiler, outputs and dependency files."""
    words = shlex.split(entry['command'])[1:]
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
        elif word in ('-c', '-MD', '-MMD', entry['file']) or word.startswith('-fdiagnostics-color'):
            pass
        else:
            kept.append(word)
    return kept


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build/release'
    build = build if os.path.isabs(build) else os.path.join(REPO, build)
    clang = shutil.which('clang++-14') or shutil.which('clang++')
    database = os.path.join(build, 'compile_commands.json')
    if not clang or not os.path.exists(database):
        fail(f'thread-safety: needs clang++-14 and {database}')
    source_root = os.path.join(REPO, 'src') + os.sep
    entries = {}
    for entry in json.load(open(database)):
        if entry['file'].startswith(source_root):
            entries.setdefault(entry['file'], entry)

    def check(entry):
        run = subprocess.run([clang, *CHECK_FLAGS, *clang_arguments(entry), entry['file']],
                             cwd=entry['directory'], capture_output=True, text=True)
        return run.returncode, run.stderr

    findings = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for code, output in pool.map(check, entries.values()):
            if code != 0:
                findings.append(output)
    if findings:
        lines = sorted({line for output in findings for line in output.splitlines()
                        if 'error:' in line or 'warning:' in line})
        print('\n'.join(lines[:120]))
        print(f'thread-safety: {len(findings)} of {len(entries)} sources fail the check')
        print('thread-safety: 0 passed, 1 failed')
        sys.exit(1)
    print(f'thread-safety: {len(entries)} sources checked')
    print('thread-safety: 1 passed, 0 failed')


if __name__ == '__main__':
    main()

"""Running an end-to-end script's cases with a work directory that is kept for a look when
something failed."""
import shutil
import sys
import unittest


def run_cases(names, workdir, keep, close):
    """Runs the cases of the script (__main__) that `names` picks (command-line words: case
    names, -k PATTERN; every case when empty), then close(). The work directory goes when
    every case passed; otherwise, or with `keep`, it stays and its path is printed. The exit
    status: 0 when cases ran and all passed."""
    ok = False
    try:
        result = unittest.main(argv=[sys.argv[0]] + names, exit=False, verbosity=2).result
        ok = result.wasSuccessful() and result.testsRun > 0
    finally:
        close()
        if keep or not ok:
            print("work directory kept:", workdir, file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)
    return 0 if ok else 1

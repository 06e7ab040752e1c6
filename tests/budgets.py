"""The budgets of tests/budgets.txt: budget(figure, build, program) gives the one that applies."""
# SPDX-FileCopyrightText: 2026 The portprime developers
# SPDX-License-Identifier: MIT

import fnmatch
import os

_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "budgets.txt")


def _rows():
    with open(_FILE) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if fields:
                figure, build, program, limit = fields
                yield figure, build, program, int(limit)


def budget(figure, build, program):
    """The first row of the figure and build whose program pattern matches; None where none does."""
    for row_figure, row_build, pattern, limit in _rows():
        if (row_figure, row_build) == (figure, build) and fnmatch.fnmatchcase(program, pattern):
            return limit
    return None


def builds(figure):
    """Every build the table holds to a figure."""
    return sorted({row[1] for row in _rows() if row[0] == figure})

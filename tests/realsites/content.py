#!/usr/bin/env python3
"""The content the real-site stage loads on each server: accounts, one board of 32 articles
(multi-page and colour articles, three authors, marks, several dates), a small second board for
posting, a board of articles whose last page the pager scrolls by two rows only, and a digest
tree four levels deep with an empty folder.

Every text uses characters that GBK and Big5 share, so one file serves the three servers.
Each body line carries its own tag (A07-L012: article 7, line 12) so that a missing, doubled or
reordered line shows in a comparison.

    content.py > content.json
"""
import json
import sys

AUTHORS = ['alice01', 'bob02', 'carol03']
# The authors, then accounts that only write in the tests.
# erin05 only ever receives the messages of the download test: a server that keeps an account's
# last session a while after it went (KBS) then never holds two of it.
ACCOUNTS = [{'id': a, 'password': 'Pw%sx' % a[-2:], 'nick': 'Tester %s' % a}
            for a in AUTHORS + ['dave04', 'erin05']]
MESSAGE_RECIPIENT = 4
BOARD = 'VxWalk'
POST_BOARD = 'VxPost'
PAGER_BOARD = 'VxPager'
# Body lengths whose last page the pager scrolls by two rows, not a page: PttBBS and DreamBBS
# show 19 body lines on an article's first page and 22 more on each page after it, with three
# footer lines ("--" and the origin after a blank); KBS shows 19 and 22 as well, with no footer.
# So 18 and 40 lines end two rows past the first and the second page there, 21 and 43 on KBS.
PAGER_LENGTHS = [18, 21, 40, 43]
WORDS = ['山上有木', '水中有石', '日出月落', '天大地大', '人山人海']
ARTICLES = 32
# Article n has lines(n) lines: most are one page, every fifth runs to several pages, and one of
# those to 120 lines (six pages and more: the one a message lands in, in the middle of a walk).
LONG_EVERY = 5
LONGEST = 25


def body_lines(n):
    count = 120 if n == LONGEST else 70 if n % LONG_EVERY == 0 else 6 + n % 7
    lines = []
    for i in range(1, count + 1):
        tag = 'A%02d-L%03d' % (n, i)
        if n % 4 == 3 and i % 3 == 1:
            # colour runs inside a line, as posters write them
            lines.append('%s \x1b[1;31m%s\x1b[m and \x1b[32;44m%s\x1b[m end'
                         % (tag, WORDS[i % 5], WORDS[(i + 1) % 5]))
        elif i % 9 == 0:
            lines.append('')
        else:
            lines.append('%s %s, line %d of %d. %s' % (tag, WORDS[i % 5], i, count,
                                                      'ABCDEFGHIJ' * (i % 3)))
    lines[-1] = 'A%02d-END last line' % n
    return lines


def article(n):
    marks = 'm' if n % 6 == 0 else ''
    return {
        'board': BOARD,
        'author': AUTHORS[(n - 1) % 3],
        'title': 'Walk %02d %s' % (n, WORDS[n % 5]),
        'date': '2026-%02d-%02d %02d:%02d' % (1 + n % 11, 1 + n % 27, n % 24, (7 * n) % 60),
        'marks': marks,
        'body': body_lines(n),
    }


def pager_article(n, count):
    body = ['S%02d-L%03d %s, line %d of %d.' % (n, i, WORDS[i % 5], i, count)
            for i in range(1, count + 1)]
    body[-1] = 'S%02d-END last line' % n
    return {'board': PAGER_BOARD, 'author': AUTHORS[0], 'title': 'Pager %02d %d lines' % (n, count),
            'date': '2026-04-%02d 10:00' % n, 'body': body}


def digest_item(path, lines=8):
    tag = 'D' + ''.join(str(p) for p in path)
    return {'title': 'Item %s' % '.'.join(str(p) for p in path),
            'author': 'alice01', 'date': '2026-02-0%d 10:00' % (1 + len(path)),
            'body': ['%s-L%02d %s line %d' % (tag, i, WORDS[i % 5], i) for i in range(1, lines)]
                    + ['%s-END' % tag]}


def digest_tree():
    # 1 item, 2 folder { 1 item, 2 folder { 1 item (long), 2 folder { 1 item } }, 3 item },
    # 3 empty folder, 4 item
    level4 = {'title': 'Folder 2.2.2', 'items': [digest_item([2, 2, 2, 1])]}
    level3 = {'title': 'Folder 2.2', 'items': [digest_item([2, 2, 1], 40), level4]}
    level2 = {'title': 'Folder 2', 'items': [digest_item([2, 1]), level3, digest_item([2, 3])]}
    return [digest_item([1]), level2, {'title': 'Empty 3', 'items': []}, digest_item([4])]


def content():
    return {
        'accounts': ACCOUNTS,
        'boards': [
            {'name': BOARD, 'title': '本地 Walk 看板', 'category': '本地', 'managers': ['alice01']},
            {'name': POST_BOARD, 'title': '本地 Post 看板', 'category': '本地',
             'managers': ['alice01']},
            {'name': PAGER_BOARD, 'title': '本地 Pager 看板', 'category': '本地',
             'managers': ['alice01']},
        ],
        'articles': [article(n) for n in range(1, ARTICLES + 1)] + [
            {'board': POST_BOARD, 'author': 'bob02', 'title': 'Post board first',
             'date': '2026-01-01 09:00', 'body': ['P01-L001 the first article']}] + [
            pager_article(n, count) for n, count in enumerate(PAGER_LENGTHS, 1)],
        'digest': [{'board': BOARD, 'items': digest_tree()}],
    }


if __name__ == '__main__':
    json.dump(content(), sys.stdout, ensure_ascii=False, indent=1)

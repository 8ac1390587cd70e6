#!/usr/bin/env python3
"""Builds ZIP fixtures for the package reader with tools other than ours:
Info-ZIP zip and Python's zipfile. The documents come from the committed
button-accordion demo. Run from anywhere: python3 tests/zip-fixtures/make.py
"""
import os
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, '..', '..', 'web', 'assets', 'demo', 'button-accordion-demo.brevpack')
DOCS = ['manifest.json', 'instrument.json', 'score.json']
STAMP = (2024, 5, 1, 12, 0, 0)


def documents():
    with zipfile.ZipFile(DEMO) as z:
        return {name: z.read(name) for name in DOCS}


def python_zip(out, entries, method=zipfile.ZIP_DEFLATED, comment=b''):
    with zipfile.ZipFile(os.path.join(HERE, out), 'w') as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = method
            z.writestr(info, data)
        z.comment = comment


def info_zip(out, docs, *options, stream=False):
    work = tempfile.mkdtemp()
    try:
        for name, data in docs.items():
            path = os.path.join(work, name)
            with open(path, 'wb') as f:
                f.write(data)
            os.utime(path, (1714564800, 1714564800))
        target = os.path.join(HERE, out)
        if os.path.exists(target):
            os.remove(target)
        if stream:
            # Written to a pipe, zip cannot seek back and uses data descriptors.
            run = subprocess.run(['zip', '-q', '-X', *options, '-', *DOCS], cwd=work, stdout=subprocess.PIPE, check=True)
            with open(target, 'wb') as f:
                f.write(run.stdout)
        else:
            subprocess.run(['zip', '-q', '-X', *options, target, *DOCS], cwd=work, check=True)
    finally:
        shutil.rmtree(work)


def main():
    docs = documents()
    items = list(docs.items())
    python_zip('py-stored.brevpack', items, zipfile.ZIP_STORED)
    python_zip('py-deflated-comment.brevpack', items, comment='made by Python'.encode())
    python_zip('py-utf8-name.brevpack', items + [('ноти/примітка.txt', 'привіт'.encode())])
    python_zip('py-duplicate-later-wins.brevpack', [('score.json', b'not json')] + items)
    python_zip('py-duplicate-broken-last.brevpack', items + [('score.json', b'not json')])
    python_zip('py-folder.brevpack', [('song/' + name, data) for name, data in items])
    info_zip('zip-deflated.brevpack', docs)
    info_zip('zip-stored.brevpack', docs, '-0')
    info_zip('zip-data-descriptor.brevpack', docs, stream=True)
    info_zip('zip-zip64.brevpack', docs, '-fz')
    with open(os.path.join(HERE, 'zip-deflated.brevpack'), 'rb') as f:
        plain = f.read()
    # zip -z reads the comment from standard input
    target = os.path.join(HERE, 'zip-comment.brevpack')
    with open(target, 'wb') as f:
        f.write(plain)
    subprocess.run(['zip', '-q', '-z', target], input=b'an archive comment\n', check=True)


if __name__ == '__main__':
    import warnings
    warnings.simplefilter('ignore')  # duplicate names are made on purpose
    main()

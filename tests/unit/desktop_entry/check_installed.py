#!/usr/bin/env python3
"""The application as the desktop sees it once installed: the desktop entry, the AppStream
metadata and the themed icons, laid out by `cmake --install` into a fresh prefix, pass the
desktop's own validators and agree with each other and with the program."""
import argparse
import configparser
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from pathlib import Path

ARGS = None
PREFIX = None
ENTRY_ID = 'org.qora.vantrel.desktop.desktop'
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


def png_size(path):
    with open(path, 'rb') as f:
        head = f.read(24)
    if head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        return None
    return struct.unpack('>II', head[16:24])


def compiled_constant(name):
    text = (Path(ARGS.source) / 'src/lib/config.hpp').read_text()
    found = re.search(r'\b%s\s*=\s*"([^"]*)"' % re.escape(name), text)
    return found.group(1) if found else None


def entry():
    parser = configparser.RawConfigParser(strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(PREFIX / 'share/applications' / ENTRY_ID, encoding='utf-8')
    return parser['Desktop Entry']


def metainfo():
    return ET.parse(PREFIX / 'share/metainfo/org.qora.vantrel.desktop.metainfo.xml').getroot()


class Validators(unittest.TestCase):
    def test_desktop_entry_passes_desktop_file_validate(self):
        result = run(ARGS.desktop_file_validate, str(PREFIX / 'share/applications' / ENTRY_ID))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # Hints are printed but do not fail the tool; a clean entry has none.
        self.assertEqual(result.stdout.strip(), '', result.stdout)

    def test_metainfo_passes_appstreamcli_validate(self):
        path = PREFIX / 'share/metainfo/org.qora.vantrel.desktop.metainfo.xml'
        result = run(ARGS.appstreamcli, 'validate', '--no-net', '--pedantic', str(path))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r'(?m)^[EWI]: ', result.stdout)


class Agreement(unittest.TestCase):
    def test_windows_class_entry_and_metainfo_name_the_same_application(self):
        identifier = compiled_constant('kBundleIdentifier')
        self.assertEqual(ENTRY_ID, identifier + '.desktop')
        self.assertEqual(entry()['StartupWMClass'], identifier)
        root = metainfo()
        self.assertEqual(root.findtext('id'), identifier)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"), ENTRY_ID)

    def test_entry_announces_startup_notification_and_names_in_both_languages(self):
        e = entry()
        self.assertEqual(e['StartupNotify'], 'true')
        for key in ('GenericName', 'GenericName[fr]', 'Keywords', 'Keywords[fr]', 'Comment[fr]'):
            self.assertTrue(e.get(key, '').strip(), key)

    def test_metainfo_provides_what_the_entry_opens(self):
        mimes = {m for m in entry()['MimeType'].split(';') if m}
        provided = {m.text for m in metainfo().findall('provides/mediatype')}
        self.assertEqual(provided, mimes)
        scheme = compiled_constant('kDeepLinkScheme')
        self.assertIn('x-scheme-handler/' + scheme, mimes)

    def test_newest_release_is_this_version(self):
        releases = metainfo().findall('releases/release')
        self.assertTrue(releases)
        self.assertEqual(releases[0].get('version'), ARGS.version)
        self.assertEqual(compiled_constant('kAppVersion'), ARGS.version)

    def test_entry_starts_the_installed_program(self):
        program = entry()['Exec'].split()[0]
        self.assertTrue((PREFIX / 'bin' / program).is_file(), program)


class Icons(unittest.TestCase):
    def test_themed_icon_in_every_size_named_as_the_entry_says(self):
        name = entry()['Icon']
        self.assertEqual(name, compiled_constant('kIconName'))
        theme = PREFIX / 'share/icons/hicolor'
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = theme / f'{size}x{size}/apps/{name}.png'
                self.assertTrue(path.is_file(), path)
                self.assertEqual(png_size(path), (size, size))
        svg = theme / f'scalable/apps/{name}.svg'
        self.assertTrue(svg.is_file(), svg)
        self.assertEqual(ET.parse(svg).getroot().tag, '{http://www.w3.org/2000/svg}svg')


def main():
    global ARGS, PREFIX
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--version', required=True)
    parser.add_argument('--desktop-file-validate', default='desktop-file-validate')
    parser.add_argument('--appstreamcli', default='appstreamcli')
    ARGS, rest = parser.parse_known_args()
    for tool in (ARGS.desktop_file_validate, ARGS.appstreamcli):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing (scripts/install-deps.sh installs it)')
    with tempfile.TemporaryDirectory(prefix='qora-install-') as folder:
        PREFIX = Path(folder)
        installed = run('cmake', '--install', ARGS.build, '--prefix', folder)
        if installed.returncode != 0:
            sys.exit('cmake --install failed:\n' + installed.stdout + installed.stderr)
        program = unittest.main(argv=[sys.argv[0], '-v'] + rest, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == '__main__':
    main()

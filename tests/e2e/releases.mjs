// Releases of the application for the update scenarios: the running release as CPack packs it
// (the test build, with the updater key of the scenarios), newer releases made from it and signed
// with that key, and views of an install prefix.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const updaterKey = process.env.QORA_E2E_UPDATER_KEY || '';
const appBuild = process.env.QORA_E2E_APP_BUILD || '';
const cpack = process.env.QORA_E2E_CPACK || 'cpack';

// Why the update scenarios cannot run here, or nothing.
export const releasesBlockedBy =
  updaterKey && fs.existsSync(updaterKey) && appBuild && fs.existsSync(path.join(appBuild, 'CPackConfig.cmake'))
    ? undefined
    : 'a test build whose updater key the scenarios hold (QORA_E2E_UPDATER_KEY, QORA_E2E_APP_BUILD)';

const run = (command, args) => execFileSync(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });

// Every file, folder and link under `root`: a hash of each file, the target of each link.
export function treeOf(root) {
  const tree = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const name = path.relative(root, full);
      if (entry.isSymbolicLink()) tree[name] = `link ${fs.readlinkSync(full)}`;
      else if (entry.isDirectory()) {
        tree[name] = 'folder';
        walk(full);
      } else {
        const mode = (fs.statSync(full).mode & 0o777).toString(8);
        tree[name] = `${mode} ${crypto.createHash('sha256').update(fs.readFileSync(full)).digest('hex')}`;
      }
    }
  };
  walk(root);
  return tree;
}

const arch = () => run('uname', ['-m']).toString().trim();

// The running release as CPack packs it: the package and its unpacked tree.
export function currentRelease(work) {
  const packages = path.join(work, 'cpack');
  run(cpack, ['-G', 'TGZ', '--config', path.join(appBuild, 'CPackConfig.cmake'), '-B', packages]);
  const file = path.join(packages, `qora-vantrel-0.2.4-linux-${arch()}.tar.gz`);
  const tree = path.join(work, 'tree-0.2.4');
  fs.mkdirSync(tree, { recursive: true });
  run('tar', ['xzf', file, '-C', tree]);
  return { file, tree };
}

// A newer release made from `current`: the same program with its version text changed to the
// new one (what it answers the updater, which starts it before installing it, and what it asks
// the update service with after the restart), a file of its own in the resource folder, and the
// folders of `resources` copied into that folder. Signed under its final name, as a release is.
export function newerRelease(current, version, work, { resources = [] } = {}) {
  const tree = path.join(work, `tree-${version}`);
  fs.cpSync(current.tree, tree, { recursive: true });
  const program = path.join(tree, 'bin/qora-vantrel');
  fs.writeFileSync(program, withVersionText(fs.readFileSync(program), '0.2.4', version));
  fs.writeFileSync(path.join(tree, 'share/qora-vantrel/e2e-release.txt'), `${version}\n`);
  for (const folder of resources) {
    fs.cpSync(folder, path.join(tree, 'share/qora-vantrel', path.basename(folder)), { recursive: true });
  }
  const name = `qora-vantrel-${version}-linux-${arch()}.tar.gz`;
  const file = path.join(work, name);
  run('tar', ['czf', file, '-C', tree, '.']);
  // minisign's own trusted comment names the package file.
  run('minisign', ['-S', '-s', updaterKey, '-m', file]);
  return { tree, name, bytes: fs.readFileSync(file), signature: fs.readFileSync(`${file}.minisig`, 'utf8') };
}

// The program's bytes with every version text `from` (a C string of the compiled configuration)
// replaced by `to`, of the same length.
function withVersionText(bytes, from, to) {
  if (from.length !== to.length) throw new Error(`versions ${from} and ${to} differ in length`);
  const needle = Buffer.from(`${from}\0`);
  let replaced = 0;
  for (let at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + needle.length)) {
    bytes.write(to, at, 'latin1');
    replaced += 1;
  }
  if (!replaced) throw new Error(`no version text ${from} in the program`);
  return bytes;
}

// Replaces the session's program (a link to the build's, never written through) with the
// running release unpacked into the prefix.
export function installCurrent(current, prefix) {
  fs.rmSync(path.join(prefix, 'bin/qora-vantrel'));
  run('tar', ['xzf', current.file, '-C', prefix]);
}

// Whether the process `pid` now runs the program file at `program` (the restart replaces the
// process's program in place: same process, new file).
export function runsProgram(pid, program) {
  try {
    return fs.statSync(`/proc/${pid}/exe`).ino === fs.statSync(program).ino;
  } catch {
    return false;
  }
}

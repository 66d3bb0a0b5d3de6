// The real binary's command line. Each case runs without a display and in an empty home folder:
// an answer or a refusal must come before any window or file is made.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { binaryPath } from '../harness/app';
import { projectVersion, runCommand } from '../harness/project';

const refusal = (problem: string) => `plumora: ${problem}\nTry 'plumora --help' for more information.\n`;
const helpText = /^Usage:\n {2}plumora \[OPTION…\]\n\n.*flock of birds.*\n[\s\S]*-h, --help[\s\S]*--version/;

describe('the command line', () => {
  it.each([
    ['--version', ['--version'], 0, new RegExp(`^Plumora ${projectVersion().replaceAll('.', '\\.')}\\n$`), ''],
    ['--help', ['--help'], 0, helpText, ''],
    ['-h', ['-h'], 0, helpText, ''],
    ['an unknown option', ['--no-such-option'], 2, /^$/, refusal('Unknown option --no-such-option')],
    ['an unknown option beside --help', ['--help', '-z'], 2, /^$/, refusal('Unknown option -z')],
    ['a stray argument', ['birds.txt'], 2, /^$/, refusal('Unexpected argument birds.txt')],
  ])('%s', (_name, args, status, stdout, stderr) => {
    const home = mkdtempSync(join(tmpdir(), 'plumora-cli-'));
    try {
      const env: NodeJS.ProcessEnv = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data') };
      delete env.DISPLAY;
      delete env.WAYLAND_DISPLAY;
      // Named as a user types it, so the messages show "plumora".
      const result = runCommand(binaryPath(), args, { env, timeout: 30_000, argv0: 'plumora' });
      expect(result.status).toBe(status);
      expect(result.stdout).toMatch(stdout);
      expect(result.stderr).toBe(stderr);
      expect(readdirSync(home)).toEqual([]);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

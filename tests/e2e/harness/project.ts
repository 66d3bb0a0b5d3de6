// What the installation tests compare against: the project's one version number (CMake's), the
// layout of a desktop entry, the size of a PNG, and a way to run a command and keep its output.
import { spawnSync, type SpawnSyncOptions } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

export function projectVersion(): string {
  const cmake = readFileSync(resolve(repoRoot, 'CMakeLists.txt'), 'utf8');
  const version = /project\(plumora VERSION (\d+\.\d+\.\d+)/.exec(cmake)?.[1];
  if (!version) throw new Error('no project version in CMakeLists.txt');
  return version;
}

// The keys of a desktop entry's [Desktop Entry] group.
export function desktopEntryKeys(text: string): Record<string, string> {
  const keys: Record<string, string> = {};
  let inMainGroup = false;
  for (const line of text.split('\n')) {
    if (line.startsWith('[')) inMainGroup = line === '[Desktop Entry]';
    const match = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (inMainGroup && match) keys[match[1]!] = match[2]!;
  }
  return keys;
}

// Width and height from a PNG's header, or undefined when the file is no PNG.
export function pngSize(file: string): { width: number; height: number } | undefined {
  const bytes = readFileSync(file);
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature) || bytes.toString('latin1', 12, 16) !== 'IHDR') {
    return undefined;
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

export interface CommandResult {
  status: number | null;
  stdout: string;
  stderr: string;
}

export function runCommand(command: string, args: string[], options: SpawnSyncOptions = {}): CommandResult {
  const result = spawnSync(command, args, { timeout: 600_000, ...options, encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, stdout: String(result.stdout), stderr: String(result.stderr) };
}

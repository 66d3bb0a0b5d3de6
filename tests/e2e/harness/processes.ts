// The application's processes as /proc shows them: the host and the WebKit processes it starts
// (one web process per page, the network process), their memory, and killing one of them.
import { spawn, type ChildProcess, type SpawnOptions } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';

export interface ProcessInfo {
  pid: number;
  // The kernel's short name, e.g. "WebKitWebProces" (15 characters at most).
  name: string;
  // Start time in clock ticks after boot: a later process has a larger one.
  started: number;
}

// A process that has ended but is not yet collected by its parent (a zombie) counts as gone.
function stat(pid: number): { name: string; parent: number; group: number; started: number } | null {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The name is in parentheses and may hold spaces; the fields after it are fixed.
    const close = text.lastIndexOf(')');
    const name = text.slice(text.indexOf('(') + 1, close);
    const fields = text.slice(close + 2).split(' ');
    if (fields[0] === 'Z' || fields[0] === 'X') return null;
    return { name, parent: Number(fields[1]), group: Number(fields[2]), started: Number(fields[19]) };
  } catch {
    return null; // gone meanwhile
  }
}

// The running processes that `test` picks, oldest first.
export function processesWhere(test: (process: ProcessInfo & { parent: number; group: number }) => boolean): ProcessInfo[] {
  const found: ProcessInfo[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const info = stat(Number(entry));
    if (info && test({ pid: Number(entry), ...info })) found.push({ pid: Number(entry), name: info.name, started: info.started });
  }
  return found.sort((a, b) => a.started - b.started);
}

// The direct children of `pid`, oldest first.
export function childrenOf(pid: number): ProcessInfo[] {
  return processesWhere((process) => process.parent === pid);
}

// The processes of process group `group`, oldest first.
export function groupMembers(group: number): ProcessInfo[] {
  return processesWhere((process) => process.group === group);
}

// The web processes (one per page shown) the application runs now, oldest first.
export function webProcesses(appPid: number): ProcessInfo[] {
  return childrenOf(appPid).filter((child) => child.name.startsWith('WebKitWebProces'));
}

// The process and every WebKit process it started, as "host", "web" or "network".
export function appProcesses(appPid: number): Array<ProcessInfo & { role: string }> {
  const host = stat(appPid);
  const list: Array<ProcessInfo & { role: string }> = [];
  if (host) list.push({ pid: appPid, name: host.name, started: host.started, role: 'host' });
  for (const child of childrenOf(appPid)) {
    const role = child.name.startsWith('WebKitWebProces') ? 'web' : child.name.startsWith('WebKitNetwork') ? 'network' : 'other';
    list.push({ ...child, role });
  }
  return list;
}

export interface Memory {
  // Proportional set size: private pages plus a share of every shared page. The share moves
  // with the other processes on the machine that map the same libraries.
  pss: number;
  // Unique set size: the pages only this process holds (private clean and dirty). What a leak
  // grows, whatever else runs.
  uss: number;
}

// The process's memory in KiB, or null when it is gone.
export function memoryKiB(pid: number): Memory | null {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? NaN);
    const memory = { pss: field('Pss'), uss: field('Private_Clean') + field('Private_Dirty') };
    return Number.isNaN(memory.pss) || Number.isNaN(memory.uss) ? null : memory;
  } catch {
    return null;
  }
}

export function isAlive(pid: number): boolean {
  return stat(pid) !== null;
}

// Starts `command` as the leader of a process group of its own, for signalGroup to reach all it
// starts, but in the caller's session. Node's `detached` makes a new session too, and the kernel
// shares the CPU between sessions first (autogroups). Beside a spinning process on two cores,
// with the application in a session of its own, the test process's session was starved on this
// machine: runnable, the test process waited minutes for the CPU, and the title bar file took
// 608 s; with every process of the run in one session it takes 27 s.
export function spawnInGroup(command: string, args: string[], options: SpawnOptions): ChildProcess {
  const leader = 'setpgrp(0, 0); exec { $ARGV[0] } @ARGV or die "cannot run $ARGV[0]: $!\n"';
  return spawn('perl', ['-e', leader, command, ...args], options);
}

// Sends `signal` to the process group `pid` leads (a child started by spawnInGroup); one already
// gone is no error.
export function signalGroup(pid: number | undefined, signal: NodeJS.Signals): void {
  if (!pid) return;
  try {
    process.kill(-pid, signal);
  } catch {
    // already gone
  }
}

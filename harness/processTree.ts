import { readdir, readFile, readlink } from 'node:fs/promises';

// Processes as /proc shows them: the host and the helper processes of its
// web view.

export interface ProcessInfo {
  pid: number;
  parent: number;
  /** The kernel's name of the process (its executable's name, 15 characters at most). */
  name: string;
  /** Ended but not yet collected by its parent. */
  zombie: boolean;
}

/** Every process on the machine, read once from /proc. */
export async function allProcesses(): Promise<ProcessInfo[]> {
  const found: ProcessInfo[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const status = await readFile(`/proc/${entry}/status`, 'utf8').catch(() => '');
    const name = status.match(/^Name:\t(.*)$/m)?.[1];
    const parent = status.match(/^PPid:\t(\d+)$/m)?.[1];
    const zombie = /^State:\s+Z/m.test(status);
    if (name !== undefined && parent !== undefined) found.push({ pid: Number(entry), parent: Number(parent), name, zombie });
  }
  return found;
}

/** The process and all its descendants, the process first. */
export async function processTree(root: number): Promise<ProcessInfo[]> {
  const all = await allProcesses();
  const tree = all.filter((p) => p.pid === root);
  for (let i = 0; i < tree.length; i++) tree.push(...all.filter((p) => p.parent === tree[i].pid));
  return tree;
}

/** The kernel names WebKit's helpers by their executables, cut to 15 characters. */
export const isWebProcess = (p: ProcessInfo) => p.name === 'WebKitWebProces';
export const isNetworkProcess = (p: ProcessInfo) => p.name === 'WebKitNetworkPr';

/** A field of /proc/<pid>/status in kB, as bytes. */
export async function statusBytes(pid: number, field: 'VmRSS' | 'VmHWM'): Promise<number> {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm'))![1]) * 1024;
}

export async function descriptorCount(pid: number): Promise<number> {
  return (await readdir(`/proc/${pid}/fd`)).length;
}

export async function commandLine(pid: number): Promise<string[]> {
  return (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').slice(0, -1);
}

/** The environment a process was started with, by name. */
export async function environment(pid: number): Promise<Record<string, string>> {
  const entries = (await readFile(`/proc/${pid}/environ`, 'utf8')).split('\0').filter((entry) => entry.includes('='));
  return Object.fromEntries(entries.map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
}

/** How a process is confined: its seccomp mode and its mount namespace. */
export async function confinement(pid: number): Promise<{ seccomp: number; mountNamespace: string }> {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return { seccomp: Number(status.match(/^Seccomp:\s+(\d+)$/m)![1]), mountNamespace: await readlink(`/proc/${pid}/ns/mnt`) };
}

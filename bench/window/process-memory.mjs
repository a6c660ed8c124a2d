// Proportional set size of a process and everything it started, from
// /proc/<pid>/smaps_rollup: shared pages count once across the tree.

import { readdirSync, readFileSync } from "node:fs";

function childrenByParent() {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Ended while being looked at.
    }
  }
  return children;
}

function proportionalKilobytes(processId) {
  try {
    const line = readFileSync(`/proc/${processId}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
    return line ? Number(line[1]) : 0;
  } catch {
    return 0;
  }
}

/** Megabytes of proportional set size over `rootProcess` and all its descendants, and each one's name and share. */
export function treeMemory(rootProcess) {
  const children = childrenByParent();
  const processes = [];
  let kilobytes = 0;
  const waiting = [rootProcess];
  while (waiting.length) {
    const processId = waiting.pop();
    const own = proportionalKilobytes(processId);
    kilobytes += own;
    try {
      const name = readFileSync(`/proc/${processId}/comm`, "utf8").trim();
      processes.push({ name, megabytes: Math.round(own / 102.4) / 10 });
    } catch {
      // Ended while being looked at.
    }
    waiting.push(...(children.get(processId) ?? []));
  }
  return { megabytes: kilobytes / 1024, processes };
}

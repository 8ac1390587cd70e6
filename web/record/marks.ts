// Moments of ending a take and saving it, on the page's timeline: the benchmark reads
// them (performance entries named "brevino:…") to tell where the time goes.

export function mark(name: string, detail?: unknown): void {
  try {
    performance.mark(`brevino:${name}`, detail === undefined ? undefined : { detail });
  } catch {
    // a timeline that takes no marks: nothing is measured
  }
}

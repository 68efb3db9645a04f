// The page's main thread over part of a benchmark, read from a browser trace: the longest
// task and the busy time, in the thread's own CPU time.
// On a shared machine the wall clock counts the time other programs held the processor too;
// the CPU time of a task is what it cost the page.
import type { Browser, Page } from 'playwright-core';

export interface ThreadFigures {
  longestCpuMs: number;
  busyCpuMs: number;
}

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  tdur?: number;
  args?: { name?: string };
}

/** Starts a trace of `page`; the returned stop answers the figures of its busiest renderer main thread. */
export async function trace_page_thread(browser: Browser, page: Page): Promise<() => Promise<ThreadFigures>> {
  await browser.startTracing(page, { categories: ['toplevel'] });
  return async () => {
    const { traceEvents } = JSON.parse((await browser.stopTracing()).toString()) as { traceEvents: TraceEvent[] };
    const mains = new Set(
      traceEvents
        .filter((event) => event.ph === 'M' && event.name === 'thread_name' && event.args?.name === 'CrRendererMain')
        .map((event) => `${event.pid}:${event.tid}`),
    );
    const byThread = new Map<string, TraceEvent[]>();
    for (const event of traceEvents) {
      const thread = `${event.pid}:${event.tid}`;
      if (event.ph !== 'X' || event.dur === undefined || !mains.has(thread)) continue;
      if (event.name !== 'ThreadControllerImpl::RunTask') continue;
      let list = byThread.get(thread);
      if (!list) byThread.set(thread, (list = []));
      list.push(event);
    }
    let best: ThreadFigures = { longestCpuMs: 0, busyCpuMs: 0 };
    for (const events of byThread.values()) {
      events.sort((a, b) => a.ts - b.ts || b.dur! - a.dur!);
      const figures: ThreadFigures = { longestCpuMs: 0, busyCpuMs: 0 };
      let end = -Infinity;
      for (const event of events) {
        // Tasks run inside another task (nested loops) are counted with the outer one.
        if (event.ts < end) continue;
        end = event.ts + event.dur!;
        figures.longestCpuMs = Math.max(figures.longestCpuMs, (event.tdur ?? 0) / 1000);
        figures.busyCpuMs += (event.tdur ?? 0) / 1000;
      }
      if (figures.busyCpuMs > best.busyCpuMs) best = figures;
    }
    return best;
  };
}

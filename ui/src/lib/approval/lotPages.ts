// Every active lot for the approval dialog, asked for a page at a time. A reply with a
// hundred thousand lots is received and read in one go and holds the page's thread for most
// of a second; small pages are taken in one after another with the thread free in between.
// The browser's cost of a reply grows faster than its size, the host's cost per request is
// a count and a walk to the offset: a couple of thousand lots a page served best in the
// workspace benchmark.
import type { DataRequest } from '../../bridge/host';
import type { Lot, Page } from '../../records/types';

export const LOTS_PER_REQUEST = 2000;

/**
 * Hands every active lot to `take`, a page at a time in the order of the "lots" reply (by
 * name, then id). The first reply tells how many there are; the other pages are asked for
 * at once, so the host reads the next while the page takes in the last.
 */
export async function each_lot_page(
  send: (request: DataRequest) => Promise<Page<Lot>>,
  take: (lots: Lot[]) => void,
  perRequest = LOTS_PER_REQUEST,
): Promise<void> {
  const ask = (offset: number) => send({ type: 'lots', query: '', offset, limit: perRequest });
  const first = await ask(0);
  const rest: Promise<Page<Lot>>[] = [];
  for (let offset = perRequest; offset < first.total; offset += perRequest) rest.push(ask(offset));
  // The pages are awaited in turn: a later one failing first is heard when its turn comes.
  for (const page of rest) page.catch(() => undefined);
  take(first.items);
  for (const page of rest) take((await page).items);
}

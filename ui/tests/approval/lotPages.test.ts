import { describe, expect, it } from 'vitest';
import type { DataRequest } from '../../src/bridge/host';
import { each_lot_page } from '../../src/lib/approval/lotPages';
import { new_lot } from '../../src/lib/inventory/lot';
import type { Lot, Page } from '../../src/records/types';

const LOTS: Lot[] = Array.from({ length: 12 }, (_, n) => ({ ...new_lot(), id: `L${n}` }));

/** A host holding LOTS that answers each "lots" page once released, and can refuse one offset. */
function paged_host(refusedOffset = -1) {
  const asked: DataRequest[] = [];
  const waiting: (() => void)[] = [];
  const send = (request: DataRequest) => {
    asked.push(request);
    const offset = request.offset as number;
    return new Promise<Page<Lot>>((resolve, reject) =>
      waiting.push(() =>
        offset === refusedOffset
          ? reject(new Error('Error: database is locked'))
          : resolve({ items: LOTS.slice(offset, offset + (request.limit as number)), total: LOTS.length }),
      ),
    );
  };
  return { asked, send, answer_last_first: () => waiting.splice(0).reverse().forEach((answer) => answer()) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('lots read a page at a time', () => {
  it.each([
    { perRequest: 5, pages: [5, 5, 2] },
    { perRequest: 12, pages: [12] },
    { perRequest: 50, pages: [12] },
  ])('hands every lot on in order in pages of $perRequest', async ({ perRequest, pages }) => {
    const host = paged_host();
    const taken: Lot[][] = [];
    const done = each_lot_page(host.send, (lots) => taken.push(lots), perRequest);
    host.answer_last_first();
    await settle();
    // The pages after the first are asked for together, and taken in order whatever order they come in.
    host.answer_last_first();
    await done;
    expect(taken.map((lots) => lots.length)).toEqual(pages);
    expect(taken.flat().map((lot) => lot.id)).toEqual(LOTS.map((lot) => lot.id));
    expect(host.asked.map((request) => request.offset)).toEqual(pages.map((_, n) => n * perRequest));
  });

  it('fails with the refusal of a later page', async () => {
    const host = paged_host(10);
    const taken: Lot[][] = [];
    const done = each_lot_page(host.send, (lots) => taken.push(lots), 5);
    host.answer_last_first();
    await settle();
    host.answer_last_first();
    await expect(done).rejects.toThrow('database is locked');
    expect(taken.map((lots) => lots.length)).toEqual([5, 5]);
  });
});

// The date caches: one parse per text, emptied whole at 4,096 entries, and today's midnight
// computed again only when the local day changes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { CACHE_LIMIT, createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import { ZONES, inZone, local } from '../zones.mjs';

const stamp = (i) => new Date(Date.UTC(2024, 0, 1) + i * 60000).toISOString();

describe('date caches', () => {
  it('parse each text once and answer null or NaN for empty and unreadable texts', () => {
    inZone('Asia/Shanghai', () => {
      const dates = createDateCaches();
      const first = dates.parseDateCached('2024-03-01T08:00:00.000Z');
      assert.equal(first.getTime(), 1709280000000);
      assert.equal(dates.parseDateCached('2024-03-01T08:00:00.000Z'), first, 'the cached Date');
      for (const text of ['', 'nope', null, undefined]) {
        assert.equal(dates.parseDateCached(text), null, String(text));
        assert.ok(Number.isNaN(dates.dayStartCached(text)), String(text));
      }
      assert.equal(dates.dayStartCached('2024-03-01T20:00:00.000Z'), local(2024, 3, 2));
    });
  });

  it('empty each cache when it is full, rather than trimming it', () => {
    const dates = createDateCaches();
    const kept = dates.parseDateCached(stamp(0));
    dates.dayStartCached(stamp(0));
    for (let i = 1; i < CACHE_LIMIT; i += 1) dates.dayStartCached(stamp(i));
    assert.deepEqual(dates.sizes(), { dates: CACHE_LIMIT, dayStarts: CACHE_LIMIT });
    assert.equal(dates.parseDateCached(stamp(0)), kept, 'still cached at the limit');
    dates.dayStartCached(stamp(CACHE_LIMIT));
    assert.deepEqual(dates.sizes(), { dates: 1, dayStarts: 1 });
    assert.notEqual(dates.parseDateCached(stamp(0)), kept, 'parsed again after emptying');
    assert.equal(dates.parseDateCached(stamp(0)).getTime(), kept.getTime());
  });

  it("compute today's midnight again only when the local day changes", () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        const dates = createDateCaches();
        // The spring change in New York: the day is 23 hours long.
        assert.equal(dates.todayStart(local(2024, 3, 10, 0, 1)), local(2024, 3, 10), zone);
        assert.equal(dates.todayStart(local(2024, 3, 10, 23, 59)), local(2024, 3, 10), zone);
        assert.equal(dates.todayStart(local(2024, 3, 11, 0, 0)), local(2024, 3, 11), zone);
      });
    }
  });
});

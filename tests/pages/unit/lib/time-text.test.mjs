// The page's time-text reader: the forms the back end reads, the same instants, and no
// instant for a wall-clock time the zone skips or shows twice.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { parseTimeMs } from '../../../../pages/js/lib/time-text.js';
import { inZone } from '../zones.mjs';

describe('parseTimeMs', () => {
  it('reads texts with an offset to the same instant in every zone', () => {
    const rows = [
      ['2024-03-01T08:00:00Z', 1709280000000],
      [' 2024-03-01T08:00:00.1239Z ', 1709280000123],
      ['2024-03-01T08:00:00.5z', 1709280000500],
      ['2024-03-01t08:00:00Z', 1709280000000],
      ['2024-03-01 08:00:00+08:00', 1709251200000],
      ['2024-03-01T08:00:00\u221208:00', 1709308800000],
      ['2016-12-31T23:59:60Z', 1483228800000],
      // A year below 100 stays that year (the Date constructor would make it 19xx).
      ['0099-01-01T00:00:00.000Z', -59042995200000],
    ];
    for (const zone of ['Asia/Shanghai', 'America/New_York', 'UTC']) {
      inZone(zone, () => {
        for (const [text, expected] of rows) assert.equal(parseTimeMs(text), expected, `${zone}: ${text}`);
      });
    }
  });

  it('reads wall-clock forms and a bare date in local time', () => {
    inZone('Asia/Shanghai', () => {
      for (const text of ['2024-03-01T08:00:00', '2024-03-01T08:00', '2024-03-01 08:00',
                          '2024-03-01 08:00:00', '2024-03-01T08:00:00.000']) {
        assert.equal(parseTimeMs(text), 1709251200000, text);
      }
      assert.equal(parseTimeMs('2024-03-01T08:00:00.25'), 1709251200250);
      assert.equal(parseTimeMs('2024-03-01'), 1709222400000);
    });
  });

  it('gives no instant for texts no form reads', () => {
    const rows = ['', '   ', 'tomorrow', '2024-02-30', '2023-02-29', '2024-03-01T08:00Z',
                  '2024-13-01', '2024-03-01T24:00:00Z', '2024-03-01T08:60:00Z',
                  '2024-03-01T08:00:00+24:00', '2024-03-01 08:00:00.5', '2024-3-1',
                  '2024-03-01T08:00:00Z trailing', null, undefined, 1709280000000, {}];
    inZone('Asia/Shanghai', () => {
      for (const text of rows) assert.equal(parseTimeMs(text), null, JSON.stringify(text));
    });
    assert.equal(inZone('Asia/Shanghai', () => parseTimeMs('2024-02-29')), 1709136000000);
  });

  it('gives no instant for local times in a daylight-saving gap or overlap', () => {
    inZone('America/New_York', () => {
      assert.equal(parseTimeMs('2024-03-10T02:30'), null, 'skipped at the spring change');
      assert.equal(parseTimeMs('2024-11-03 01:30'), null, 'shown twice at the autumn change');
      assert.equal(parseTimeMs('2024-03-10T03:30'), Date.UTC(2024, 2, 10, 7, 30));
      assert.equal(parseTimeMs('2024-11-03T00:30'), Date.UTC(2024, 10, 3, 4, 30));
      assert.equal(parseTimeMs('2024-11-03T02:30'), Date.UTC(2024, 10, 3, 7, 30));
      // With an offset the instant is given, also inside the overlap.
      assert.equal(parseTimeMs('2024-11-03T01:30:00-04:00'), Date.UTC(2024, 10, 3, 5, 30));
      assert.equal(parseTimeMs('2024-03-10'), Date.UTC(2024, 2, 10, 5));
    });
  });
});

import { describe, expect, it } from 'vitest';
import { checkReply, DocumentClient, NorvaApiError } from './documentClient';
import type { CellDisplay } from './protocolRecords';
import type { ReplyType } from './protocol.generated';

function refusal(reply: unknown, expected: ReplyType): { code: string; message: string } {
  try {
    checkReply(reply, expected);
  } catch (error) {
    expect(error).toBeInstanceOf(NorvaApiError);
    return { code: (error as NorvaApiError).code, message: (error as NorvaApiError).message };
  }
  throw new Error('reply was accepted');
}

const envelope = { revision: 3, patch: {}, canUndo: true, canRedo: false, dirty: true };

describe('checkReply', () => {
  it.each<[unknown, ReplyType, string, string]>([
    [null, 'info', 'bad_response', 'reply is not an object: null'],
    [[1], 'info', 'bad_response', 'reply is not an object: [1]'],
    [{ err: 'x' }, 'info', 'bad_response', 'malformed error reply: {"err":"x"}'],
    [{ err: { code: 1, message: 'm' } }, 'info', 'bad_response', 'malformed error reply: {"err":{"code":1,"message":"m"}}'],
    [{ err: { code: 'sheet_protected', message: 'no' } }, 'patch', 'sheet_protected', 'no'],
    [{ ok: 5 }, 'info', 'bad_response', 'reply is neither ok nor err: {"ok":5}'],
    [{ ok: { type: 'info' }, more: 1 }, 'info', 'bad_response', 'reply is neither ok nor err: {"ok":{"type":"info"},"more":1}'],
    [{ ok: { type: 'snapshot' } }, 'info', 'bad_response', 'expected a "info" reply, got "snapshot"'],
    [{ ok: { type: 'opened', info: {}, envelope } }, 'opened', 'bad_response', '"opened" reply lacks "warnings"'],
    [{ ok: { type: 'documentState', dirty: 'no', revision: 1 } }, 'documentState', 'bad_response', '"documentState" reply lacks "dirty"'],
    [{ ok: { type: 'patch', envelope: { ...envelope, revision: '3' } } }, 'patch', 'bad_response', 'patch envelope lacks revision/patch'],
    [{ ok: { type: 'chartData', data: [] } }, 'chartData', 'bad_response', '"chartData" reply lacks "data"'],
    [{ ok: { type: 'saved', bytesBase64: 'QQ==' } }, 'saved', 'bad_response', '"saved" reply lacks "suggestedName"'],
  ])('refuses %j', (reply, expected, code, message) => {
    expect(refusal(reply, expected)).toEqual({ code, message });
  });

  it('cuts a long unexpected reply to 200 characters', () => {
    const reply = { ok: { type: 'info', info: 'y'.repeat(300) }, extra: true };
    expect(refusal(reply, 'info').message).toBe(`reply is neither ok nor err: ${JSON.stringify(reply).slice(0, 200)}`);
  });

  it('passes extra fields through', () => {
    expect(checkReply({ ok: { type: 'patch', envelope, extra: 1 } }, 'patch')).toEqual({ type: 'patch', envelope, extra: 1 });
  });
});

describe('DocumentClient', () => {
  function clientAnswering(reply: (request: Record<string, unknown>) => unknown) {
    const sent: Record<string, unknown>[] = [];
    const client = new DocumentClient({
      dispatch: async (request) => {
        sent.push(request);
        return reply(request);
      },
    });
    return { client, sent };
  }

  it('leaves optional keys out of the request records', async () => {
    const { client, sent } = clientAnswering((request) =>
      request.type === 'saveXlsx'
        ? { ok: { type: 'saved', bytesBase64: '', suggestedName: 'a.xlsx' } }
        : request.type === 'restoreRecovery'
          ? { ok: { type: 'info', info: {} } }
          : { ok: { type: 'documentState', dirty: false, revision: 0, name: null } },
    );
    await client.markSaved();
    await client.saveXlsx(0);
    await client.restoreRecovery('{}', null);
    expect(sent).toEqual([{ type: 'markSaved' }, { type: 'saveXlsx', activeSheet: 0 }, { type: 'restoreRecovery', json: '{}' }]);
  });

  it('hands on the repairs of a restored copy, and none when the reply lists none', async () => {
    const repair = { code: 'snapshot.cell.formulaAsText', params: { cell: 'A1' }, text: 'kept as text', count: 1 };
    const { client } = clientAnswering((request) =>
      request.json === 'broken' ? { ok: { type: 'info', info: {}, warnings: [repair] } } : { ok: { type: 'info', info: {} } },
    );
    expect(await client.restoreRecovery('broken')).toEqual({ info: {}, warnings: [repair] });
    expect(await client.restoreRecovery('{}')).toEqual({ info: {}, warnings: [] });
  });

  it('restores an entry the shell keeps by its id: null when gone, the core\'s refusal as its error', async () => {
    const repair = { code: 'snapshot.cell.formulaAsText', params: { cell: 'A1' }, text: 'kept as text', count: 1 };
    const replies: Record<string, unknown> = {
      kept: { ok: { type: 'info', info: { revision: 4 }, warnings: [repair] } },
      gone: null,
      torn: { err: { code: 'invalid_snapshot', message: 'EOF' } },
    };
    const asked: string[] = [];
    const client = new DocumentClient({
      dispatch: async () => {
        throw new Error('the copy must not go through dispatch');
      },
      restoreRecoveryEntry: async (id) => {
        asked.push(id);
        return replies[id];
      },
    });
    expect(await client.restoreRecoveryEntry('kept')).toEqual({ info: { revision: 4 }, warnings: [repair] });
    expect(await client.restoreRecoveryEntry('gone')).toBeNull();
    await expect(client.restoreRecoveryEntry('torn')).rejects.toMatchObject({ code: 'invalid_snapshot' });
    expect(asked).toEqual(['kept', 'gone', 'torn']);
    expect(client.exchanges.map((e) => e.type)).toEqual(['restoreRecovery', 'restoreRecovery', 'restoreRecovery']);
    expect(client.pending).toBe(0);
    await expect(new DocumentClient({ dispatch: async () => null }).restoreRecoveryEntry('kept')).rejects.toMatchObject({ code: 'transport' });
  });

  it('turns a failing bridge into a transport error and lowers pending', async () => {
    const client = new DocumentClient({
      dispatch: async () => {
        throw new Error('gone');
      },
    });
    const seen: number[] = [];
    client.onPending = () => seen.push(client.pending);
    await expect(client.info()).rejects.toMatchObject({ code: 'transport', message: 'gone' });
    expect(seen).toEqual([1, 0]);
  });

  it.each([
    [{ type: 'usedRange' }, null],
    [{ type: 'usedRange', last: 'x' }, null],
    [{ type: 'usedRange', last: [4, 2] }, [4, 2]],
  ])('usedRange of %j is %j', async (record, expected) => {
    const { client } = clientAnswering(() => ({ ok: record }));
    expect(await client.usedRange(0)).toEqual(expected);
  });

  it('extends only the series that have extras', async () => {
    const { client } = clientAnswering(() => ({
      ok: {
        type: 'chartData',
        data: { series: [{ n: 1 }, { n: 2 }, { n: 3 }] },
        extras: [{ errorBars: [{ v: 1 }], labelTexts: ['a'] }],
      },
    }));
    expect(await client.chartData(0, 1)).toEqual({
      series: [{ n: 1, errorBars: [{ v: 1 }], labelTexts: ['a'] }, { n: 2 }, { n: 3 }],
    });
  });
});

describe('DocumentClient lanes', () => {
  // A core that answers requests in the order they reach it, each from the state at that moment,
  // with the replies held until the test lets them go; the one cell it keeps is set by apply.
  function laneCore() {
    let input = 'a';
    const sent: string[] = [];
    const replies: (() => void)[] = [];
    const record = (request: Record<string, unknown>): Record<string, unknown> => {
      switch (request.type) {
        case 'apply':
          input = (request.command as { input: string }).input;
          return { type: 'patch', envelope };
        case 'cellText':
          return { type: 'cellText', input, display: input };
        case 'currentRegion':
          return { type: 'region', region: { r0: 0, c0: 0, r1: 9, c1: 2 } };
        case 'errorChecks':
          return { type: 'errorChecks', issues: [] };
        default:
          return { type: 'charts', charts: [] };
      }
    };
    const client = new DocumentClient({
      dispatch: (request) => {
        sent.push(String(request.type));
        const answer = { ok: record(request) };
        return new Promise((done) => replies.push(() => done(answer)));
      },
    });
    // Past the client's release of a held query, which waits for the current task to end.
    const settle = () => new Promise((done) => setTimeout(done, 5));
    const answerAll = async () => {
      for (const reply of replies.splice(0)) reply();
      await settle();
    };
    return { client, sent, settle, answerAll };
  }

  it('sends what the screen waits for at once and the background queries one at a time once it is answered', async () => {
    const { client, sent, settle, answerAll } = laneCore();
    const region = client.currentRegion(0, 1, 2);
    const checks = client.background.errorChecks(0, {} as never);
    const charts = client.background.sheetCharts(0);
    await settle();
    // A command's check and the command itself pass the held queries.
    const text = client.cellText(0, 1, 2);
    const applied = client.apply({ type: 'setInput', sheet: 0, row: 1, col: 2, input: 'b' } as never);
    await settle();
    expect(sent).toEqual(['currentRegion', 'cellText', 'apply']);
    expect(client.pending).toBe(5);
    await answerAll();
    expect(await region).toEqual({ r0: 0, c0: 0, r1: 9, c1: 2 });
    await Promise.all([text, applied]);
    expect(sent).toEqual(['currentRegion', 'cellText', 'apply', 'errorChecks']);
    // A query already on its way holds nothing the screen asks for.
    const later = client.currentRegion(0, 5, 0);
    expect(sent.at(-1)).toBe('currentRegion');
    await answerAll();
    await Promise.all([checks, later]);
    expect(sent.at(-1)).toBe('sheetCharts');
    await answerAll();
    await charts;
    expect(client.pending).toBe(0);
  });

  it('sends a held query after the commands asked meanwhile, so it never reads an older state than a command sent before it', async () => {
    const { client, sent, settle, answerAll } = laneCore();
    const blocker = client.currentRegion(0, 0, 0);
    const before = client.background.cellText(0, 1, 2);
    const applied = client.apply({ type: 'setInput', sheet: 0, row: 1, col: 2, input: 'b' } as never);
    const after = client.cellText(0, 1, 2);
    await settle();
    await answerAll();
    await answerAll();
    await Promise.all([blocker, applied]);
    expect(sent).toEqual(['currentRegion', 'apply', 'cellText', 'cellText']);
    expect((await after).input).toBe('b');
    expect((await before).input).toBe('b');
  });

  it('turns a failed background query into a transport error and lets the next one go', async () => {
    let calls = 0;
    const client = new DocumentClient({
      dispatch: async (request) => {
        calls += 1;
        if (calls === 1) throw new Error('gone');
        return { ok: request.type === 'errorChecks' ? { type: 'errorChecks', issues: [] } : { type: 'charts', charts: [] } };
      },
    });
    const failed = client.background.sheetCharts(0);
    const next = client.background.errorChecks(0, {} as never);
    await expect(failed).rejects.toMatchObject({ code: 'transport', message: 'gone' });
    expect(await next).toEqual([]);
    expect(client.pending).toBe(0);
  });
});

describe('long texts', () => {
  const long = 'x'.repeat(300);
  const quoted = `'=${long}`;
  const cell = (col: number, refs: Record<string, number>) => ({ row: 0, col, input: '', display: '', kind: 'text', style: 0, ...refs });
  const shown = (col: number, input: string, display: string): CellDisplay => ({ row: 0, col, input, display, kind: 'text', style: 0 });

  function answering(record: Record<string, unknown>) {
    return new DocumentClient({ dispatch: async () => ({ ok: record }) });
  }

  it('puts the texts a snapshot lists into the cells that name them', async () => {
    const client = answering({
      type: 'snapshot',
      snapshot: {
        sheet: 0, r0: 0, c0: 0, r1: 63, c1: 31, cols: [], rows: [], format: {},
        cells: [cell(0, { inputRef: 0, displayRef: 0 }), cell(1, { inputRef: 1, displayRef: 0 }), { ...shown(2, 'a', 'a') }],
        texts: [long, quoted],
      },
    });
    const snapshot = await client.snapshot(0, 0, 0, 63, 31);
    expect(snapshot.cells).toEqual([shown(0, long, long), shown(1, quoted, long), shown(2, 'a', 'a')]);
    expect(snapshot).not.toHaveProperty('texts');
  });

  it('puts them into every sheet of a patch', async () => {
    const patch = {
      cells: [
        { sheet: 0, cells: [cell(0, { displayRef: 0 })] },
        { sheet: 1, cells: [cell(3, { inputRef: 0, displayRef: 0 })] },
      ],
      texts: [long],
    };
    const envelope = await answering({ type: 'patch', envelope: { revision: 1, patch, canUndo: true, canRedo: false, dirty: true } }).apply({
      type: 'undo',
    } as never);
    expect(envelope.patch.cells).toEqual([
      { sheet: 0, cells: [shown(0, '', long)] },
      { sheet: 1, cells: [shown(3, long, long)] },
    ]);
    expect(envelope.patch).not.toHaveProperty('texts');
  });

  it('keeps the mark of a text the reply carries cut, and asks for one cell\'s whole texts', async () => {
    const requests: Record<string, unknown>[] = [];
    const client = new DocumentClient({
      dispatch: async (request) => {
        requests.push(request);
        if (request.type === 'cellText') return { ok: { type: 'cellText', input: `${long}!`, display: `${long}!` } };
        const cut = cell(0, { inputRef: 0, displayRef: 0 });
        return { ok: { type: 'snapshot', snapshot: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0, cols: [], rows: [], format: {}, cells: [{ ...cut, inputPartial: true, displayPartial: true }], texts: [long] } } };
      },
    });
    expect((await client.snapshot(0, 0, 0, 0, 0)).cells).toEqual([{ ...shown(0, long, long), inputPartial: true, displayPartial: true }]);
    expect(await client.cellText(0, 4, 2)).toEqual({ input: `${long}!`, display: `${long}!` });
    expect(requests[1]).toEqual({ type: 'cellText', sheet: 0, row: 4, col: 2 });
  });

  it.each([
    [{ texts: 'x', cells: [] }, 'reply texts are not a list'],
    [{ texts: [long], cells: [cell(0, { inputRef: 1 })] }, 'cell names text 1 of 1'],
  ])('refuses a snapshot whose texts do not fit: %j', async (snapshot, message) => {
    const client = answering({ type: 'snapshot', snapshot: { sheet: 0, r0: 0, c0: 0, r1: 0, c1: 0, cols: [], rows: [], format: {}, ...snapshot } });
    await expect(client.snapshot(0, 0, 0, 0, 0)).rejects.toMatchObject({ code: 'bad_response', message });
  });
});

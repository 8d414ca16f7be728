// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  authorRuns,
  boundsOf,
  movedBox,
  resizedBox,
  initialsOf,
  insertMention,
  mentionAt,
  mentionCandidates,
  normaliseRuns,
  noteChanged,
  pageDate,
  paneGroups,
  readUser,
  stepFrom,
  type NoteRun,
  type Thread,
} from './annotations';
import { formatRuns, insertPlainText, rangeHas, readRuns, renderRuns, selectRange } from '../ui/noteRuns';

const bold = (text: string): NoteRun => ({ text, font: { bold: true } });

describe('note runs', () => {
  it('are normalised: empty runs dropped, equal fonts merged, false flags removed', () => {
    expect(normaliseRuns([{ text: '' }, { text: 'a', font: { bold: false, italic: false } }, { text: 'b' }, bold('c'), { text: 'd', font: { bold: true, strike: false } }])).toEqual([{ text: 'ab' }, bold('cd')]);
  });

  it.each([
    ['an unchanged note', [bold('Ann:'), { text: '\nhi' }], [bold('Ann:'), { text: '\n' }, { text: 'hi' }], false],
    ['an edited note', [bold('Ann:'), { text: '\nhi!' }], [bold('Ann:'), { text: '\nhi' }], true],
    ['a restyled note', [{ text: 'hi' }], [bold('hi')], true],
    ['a new note with only the author line', authorRuns('Ann'), null, false],
    ['a new note with the author line and blanks', [...authorRuns('Ann'), { text: '  \n ' }], null, false],
    ['a new note with text', [...authorRuns('Ann'), { text: 'x' }], null, true],
    ['a new note whose author line was rewritten', [{ text: 'Bob: x' }], null, true],
  ] as [string, NoteRun[], NoteRun[] | null, boolean][])('commit rules: %s', (_name, runs, existing, sent) => {
    expect(noteChanged(runs, existing, 'Ann')).toBe(sent);
  });
});

describe('the current user', () => {
  it.each([
    ['Ann', 'A'],
    ['ann lee', 'AL'],
    ['  Ann  Marie   Lee ', 'AL'],
    ['', '?'],
    ['élise', 'É'],
  ])('initials of %j are %j', (name, initials) => expect(initialsOf(name)).toBe(initials));

  it.each([
    [null, null],
    ['not json', null],
    ['{"name":"  "}', null],
    ['{"name":" Ann Lee "}', { name: 'Ann Lee', initials: 'AL' }],
    ['{"name":"Ann","initials":"XY"}', { name: 'Ann', initials: 'XY' }],
    ['{"name":5}', null],
  ])('stored %j reads as %j', (stored, user) => expect(readUser({ getItem: () => stored })).toEqual(user));

  it('writes dates as local time with two decimals', () => {
    expect(pageDate(new Date(2026, 0, 5, 7, 8, 9))).toBe('2026-01-05T07:08:09.00');
  });
});

describe('mentions', () => {
  it.each([
    ['@an', 3, { start: 0, query: 'an' }],
    ['hi @Ann L', 9, { start: 3, query: 'Ann L' }],
    ['mail ann@example', 16, null],
    ['@a b c d', 8, null],
    ['@a\nb', 4, null],
    ['x @', 3, { start: 2, query: '' }],
    ['(@bo', 4, { start: 1, query: 'bo' }],
  ])('in %j at %i', (text, caret, found) => expect(mentionAt(text, caret)).toEqual(found));

  const persons = ['Ann Lee', 'Bo Anders', 'Carl', 'ann lee', 'Annika', 'Dan', 'Eve', 'Fay', 'Gus', 'Hal', 'Ian', 'Andy'].map((name) => ({ name }));

  it.each([
    ['an', null, ['Ann Lee', 'Bo Anders', 'ann lee', 'Annika', 'Andy']],
    ['lee', null, ['Ann Lee', 'ann lee']],
    ['zo', { name: 'Zoe Park', initials: 'ZP' }, ['Zoe Park']],
    ['', null, ['Ann Lee', 'Bo Anders', 'Carl', 'ann lee', 'Annika', 'Dan', 'Eve', 'Fay']],
    ['ar', null, []],
  ])('candidates for %j', (query, user, names) => expect(mentionCandidates(persons, user, query)).toEqual(names));

  it('replaces the typed text by the name and a blank', () => {
    const text = 'see @an now';
    expect(insertMention(text, mentionAt(text, 7)!, 7, 'Ann Lee')).toEqual({ text: 'see @Ann Lee  now', caret: 13 });
  });
});

describe('stepping and the Comments pane', () => {
  const items = [
    { row: 4, col: 0 },
    { row: 1, col: 3 },
    { row: 1, col: 1 },
  ];
  it.each([
    [{ row: 0, col: 0 }, 1, { row: 1, col: 1 }],
    [{ row: 1, col: 1 }, 1, { row: 1, col: 3 }],
    [{ row: 4, col: 0 }, 1, { row: 1, col: 1 }],
    [{ row: 1, col: 1 }, -1, { row: 4, col: 0 }],
    [{ row: 9, col: 9 }, -1, { row: 4, col: 0 }],
  ] as const)('from %j by %i goes to %j', (at, direction, to) => expect(stepFrom(items, at, direction)).toEqual(to));

  const thread = (row: number, col: number, resolved?: boolean): Thread => ({ id: `${row}:${col}`, row, col, text: 't', resolved, replies: [] });
  const sheets = [
    { id: 7, name: 'First' },
    { id: 2, name: 'Second' },
  ];
  it('groups threads by sheet in tab order, filtered and sorted, with headings only where needed', () => {
    const found = [
      { sheet: 2, threads: [thread(5, 0), thread(1, 2, true)] },
      { sheet: 7, threads: [thread(3, 3, true)] },
    ];
    expect(paneGroups(found, sheets, 'all', 7).map((group) => [group.name, group.heading, group.threads.map((t) => t.id)])).toEqual([
      ['First', true, ['3:3']],
      ['Second', true, ['1:2', '5:0']],
    ]);
    expect(paneGroups(found, sheets, 'open', 2).map((group) => [group.name, group.heading, group.threads.map((t) => t.id)])).toEqual([['Second', false, ['5:0']]]);
    expect(paneGroups(found, sheets, 'resolved', 2).map((group) => group.name)).toEqual(['First', 'Second']);
    expect(paneGroups([], sheets, 'all', 7)).toEqual([]);
  });
});

describe('the note editor box', () => {
  const box = () => document.body.appendChild(document.createElement('div'));

  it('holds runs as text nodes and reads them back, markup staying text', () => {
    const root = box();
    const runs = [bold('Ann:'), { text: '\n<img src=x onerror=alert(1)>\n' }];
    renderRuns(root, runs);
    expect(root.querySelector('img')).toBeNull();
    expect(readRuns(root)).toEqual(runs);
  });

  it('formats the selected range, or the whole text when nothing is selected', () => {
    const runs = [{ text: 'abcdef' }];
    expect(formatRuns(runs, 2, 4, { bold: true })).toEqual([{ text: 'ab' }, bold('cd'), { text: 'ef' }]);
    expect(formatRuns([{ text: 'ab' }, bold('cd')], 0, 0, { italic: true })).toEqual([
      { text: 'ab', font: { italic: true } },
      { text: 'cd', font: { bold: true, italic: true } },
    ]);
    expect(formatRuns([bold('abcd')], 1, 3, { bold: false })).toEqual([bold('a'), { text: 'bc' }, bold('d')]);
    expect(rangeHas([{ text: 'ab' }, bold('cd')], 2, 4, 'bold')).toBe(true);
    expect(rangeHas([{ text: 'ab' }, bold('cd')], 1, 4, 'bold')).toBe(false);
  });

  it('inserts plain text over the selection, across line breaks', () => {
    const root = box();
    renderRuns(root, [bold('Ann:'), { text: '\nhello' }]);
    selectRange(root, 5, 10);
    insertPlainText(root, 'bye\r\nnow');
    expect(readRuns(root)).toEqual([bold('Ann:'), { text: '\nbye\nnow' }]);
  });
});

describe('moving and resizing a note box', () => {
  const box = { x: 100, y: 40, w: 128, h: 74 };
  it.each([
    ['a move', movedBox(box, 30, -10), { x: 130, y: 30, w: 128, h: 74 }],
    ['a move past the corner', movedBox(box, -200, -50), { x: 0, y: 0, w: 128, h: 74 }],
    ['the south-east handle', resizedBox(box, 'se', 20, 6), { x: 100, y: 40, w: 148, h: 80 }],
    ['the east handle too far in', resizedBox(box, 'e', -200, 0), { x: 100, y: 40, w: 20, h: 74 }],
    ['the west handle', resizedBox(box, 'w', 28, 0), { x: 128, y: 40, w: 100, h: 74 }],
    ['the north-west handle past the least size', resizedBox(box, 'nw', 500, 500), { x: 208, y: 98, w: 20, h: 16 }],
  ])('%s', (_name, moved, expected) => expect(moved).toEqual(expected));

  it('writes bounds in quarter points from the cell top-right corner, at least 6 points', () => {
    const cell = { x: 64, y: 20, w: 64, h: 20 };
    expect(boundsOf({ x: 143, y: 10, w: 128, h: 74 }, cell)).toEqual({ x: 11.25, y: -7.5, w: 96, h: 55.5 });
    expect(boundsOf({ x: 129, y: 21, w: 5, h: 3 }, cell)).toEqual({ x: 0.75, y: 0.75, w: 6, h: 6 });
  });
});

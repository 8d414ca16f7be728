import { describe, expect, it } from 'vitest';
import { formTarget, linkForm, type LinkForm } from './Link';

const blank: LinkForm = { kind: 'web', text: '', tooltip: '', address: '', sheet: 'Sheet1', cell: 'A1', name: '', email: '', subject: '' };

describe('the hyperlink form', () => {
  it.each([
    [{ kind: 'web', address: 'www.example.org' }, { kind: 'url', url: 'http://www.example.org' }],
    [{ kind: 'web', address: 'ann@example.org' }, { kind: 'email', address: 'ann@example.org' }],
    [{ kind: 'web', address: ' ' }, null],
    [{ kind: 'place', sheet: 'My Data', cell: '$b$3' }, { kind: 'location', location: "'My Data'!B3" }],
    [{ kind: 'place', cell: 'B3:' }, null],
    [{ kind: 'place', cell: 'B3', name: 'Totals' }, { kind: 'location', location: 'Totals' }],
    [{ kind: 'email', email: 'mailto:bo@example.org', subject: ' Hi ' }, { kind: 'email', address: 'bo@example.org', subject: 'Hi' }],
  ] as [Partial<LinkForm>, unknown][])('%j links to %j', (fields, target) => {
    expect(formTarget({ ...blank, ...fields })).toEqual(target);
  });

  it.each([
    [{ kind: 'location', location: "'Bob''s'!$C$4" }, { kind: 'place', sheet: "Bob's", cell: 'C4' }],
    [{ kind: 'location', location: 'Totals' }, { kind: 'place', name: 'Totals' }],
    [{ kind: 'email', address: 'x@y.z', subject: 'S' }, { kind: 'email', email: 'x@y.z', subject: 'S' }],
  ] as const)('reads the target %j back', (target, fields) => {
    expect(linkForm(target, blank)).toMatchObject(fields);
  });
});

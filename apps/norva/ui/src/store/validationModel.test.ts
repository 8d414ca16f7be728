import { describe, expect, it } from 'vitest';
import { DEFAULT_VALIDATION_STATE, serialToTyped, typedToSerial, validationAt, validationDialogState, validationFromDialog, type Validation } from './validationModel';

const A1 = [{ r0: 0, c0: 0, r1: 0, c1: 0 }];

describe('typed bounds', () => {
  it.each([
    ['31.12.2023', 'date', '45291'],
    ['2023-12-31', 'date', '45291'],
    ['12/31/2023', 'date', '45291'],
    ['2024-2-30', 'date', null],
    ['31.12.23', 'date', null],
    ['13:30', 'time', '0.5625'],
    ['6:00:30', 'time', String(Number((21630 / 86400).toFixed(10)))],
    ['13:3', 'time', null],
    ['=A1', 'date', '=A1'],
    ['42', 'time', '42'],
    ['tomorrow', 'date', null],
  ])('%s as a %s is %s', (text, kind, serial) => {
    expect(typedToSerial(text, kind)).toBe(serial);
  });

  it.each([
    ['45291', 'date', '2023-12-31'],
    ['0.5625', 'time', '13:30'],
    ['0.25035', 'time', '06:00:30'],
    ['A1+1', 'date', '=A1+1'],
  ])('%s shows as a %s %s', (value, kind, text) => {
    expect(serialToTyped(value, kind)).toBe(text);
  });
});

describe('the validation record of the dialog', () => {
  it.each([
    ['a list without values', { allow: 'list', source: ' , ' }, 'norva.dv.err.source'],
    ['a list formula without a body', { allow: 'list', source: '= ' }, 'norva.dv.err.source'],
    ['a custom rule without a formula', { allow: 'custom', formula: '=' }, 'norva.dv.err.formula'],
    ['a whole number between 1 and nothing', { allow: 'whole', op: 'between', f1: '1', f2: '' }, 'norva.dv.err.value'],
    ['a decimal above a word', { allow: 'decimal', op: 'greaterThan', f1: 'abc' }, 'norva.dv.err.value'],
    ['a date that is no date', { allow: 'date', op: 'lessThan', f1: '32.1.2024' }, 'norva.dv.err.value'],
  ])('refuses %s', (_, fields, error) => {
    expect(validationFromDialog({ ...DEFAULT_VALIDATION_STATE, ...fields }, A1)).toEqual({ error });
  });

  it('removes the validation for "any" without an input message', () => {
    expect(validationFromDialog(DEFAULT_VALIDATION_STATE, A1)).toEqual({ validation: null });
  });

  it.each([
    [{ allow: 'list', source: ' Yes, No ,' }, { type: 'list', source: { type: 'literal', values: ['Yes', 'No'] } }, true],
    [{ allow: 'list', source: '=$A$1:$A$5' }, { type: 'list', source: { type: 'formula', formula: '$A$1:$A$5' } }, true],
    [{ allow: 'date', op: 'between', f1: '31.12.2023', f2: '=TODAY()' }, { type: 'date', op: 'between', f1: '45291', f2: 'TODAY()' }, false],
    [{ allow: 'time', op: 'greaterThan', f1: '13:30', f2: 'ignored' }, { type: 'time', op: 'greaterThan', f1: '0.5625' }, false],
    [{ allow: 'custom', formula: '=A1>0' }, { type: 'custom', formula: 'A1>0' }, false],
  ])('builds %j and reads it back', (fields, kind, dropdown) => {
    const built = validationFromDialog({ ...DEFAULT_VALIDATION_STATE, ...fields, errorTitle: 'No', inputTitle: ' ' }, A1) as { validation: Validation };
    expect(built.validation.kind).toEqual(kind);
    expect(built.validation.showDropdown).toBe(dropdown);
    expect(built.validation.errorTitle).toBe('No');
    expect('inputTitle' in built.validation).toBe(false);
    const again = validationFromDialog(validationDialogState(built.validation), A1) as { validation: Validation };
    expect(again.validation).toEqual(built.validation);
  });

  it('finds the last validation holding a cell', () => {
    const rules = [{ ranges: [{ r0: 0, c0: 0, r1: 9, c1: 0 }], id: 1 }, { ranges: [{ r0: 5, c0: 0, r1: 5, c1: 3 }], id: 2 }];
    expect([validationAt(rules, 5, 0)?.id, validationAt(rules, 4, 0)?.id, validationAt(rules, 0, 1)?.id]).toEqual([2, 1, undefined]);
  });
});

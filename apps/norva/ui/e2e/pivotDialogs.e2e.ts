import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openRibbonGroup } from './gridInput';
import { usePageServer } from './harness';
import { applyInPage, paintedTexts, setInput } from './painted';
import { cellPoint, openFieldPanel, pivotOf, ready } from './pivotSteps';

const pages = usePageServer();

// Sums by region: East 45, North 40, South 20, West 50.
const SALES = [
  ['Date', 'Region', 'Product', 'Sales'],
  ['2024-01-05', 'North', 'Tea', '10'],
  ['2024-01-20', 'South', 'Tea', '20'],
  ['2024-02-11', 'North', 'Cake', '30'],
  ['2024-03-02', 'East', 'Cake', '45'],
  ['2024-03-15', 'West', 'Tea', '50'],
];

/** The painted texts of column `col` from row 3 (the first body row of a pivot at A3) down to the grand total. */
async function column(page: Page, col = 0): Promise<string[]> {
  const texts = await paintedTexts(page);
  const out: string[] = [];
  for (let row = 3; row < 40 && texts[`${row},${col}`] !== undefined; row++) out.push(texts[`${row},${col}`]);
  return out;
}

describe('pivot field dialogs', () => {
  it('proposes a selection as it stands and a single cell\'s region, and keeps the create dialog\'s size while typing', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [...SALES, ['Total', '', '', '=SUM(D2:D6)']];
      expect(await applyInPage(page, { type: 'compound', commands: rows.flatMap((row, r) => row.map((text, c) => setInput(0, r, c, text))) })).toBe(true);
      const grid = page.getByTestId('grid');
      const dialog = page.getByTestId('pivot-create');
      const range = dialog.getByRole('textbox', { name: 'Table/Range:' });
      const insertPivot = async () => {
        await page.getByRole('tab', { name: 'Insert', exact: true }).click();
        await page.getByRole('button', { name: 'PivotTable', exact: true }).click();
        await expect.poll(() => dialog.isVisible()).toBe(true);
      };

      // The records selected without the total row under them: the source is the selection.
      await grid.click(await cellPoint(host, 0, 0, 0));
      await grid.click({ ...(await cellPoint(host, 0, 5, 3)), modifiers: ['Shift'] });
      await insertPivot();
      expect(await range.inputValue()).toBe('Sheet1!$A$1:$D$6');

      // Typed key by key, through texts that do not read, OK stays under the pointer.
      const ok = dialog.getByRole('button', { name: 'OK' });
      const before = await ok.boundingBox();
      await range.press('Control+A');
      for (const text of ['A', '1', ':', 'D', '6']) {
        await page.keyboard.type(text);
        expect(await ok.boundingBox()).toEqual(before);
      }
      await page.keyboard.press('Escape');

      // A single cell grows to its current region, the total row included.
      await grid.click(await cellPoint(host, 0, 1, 1));
      await insertPivot();
      expect(await range.inputValue()).toBe('Sheet1!$A$1:$D$7');
      await page.keyboard.press('Escape');
    });
  });

  it('filters rows by a value rule, by the top or bottom items, and dates by a date rule', async () => {
    await pages.run(async ({ page, host }) => {
      const { sheet, pane } = await pivotOf(page, host, SALES, [['Region', 'rows'], ['Sales', 'values']]);
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'South', 'West', 'Grand Total']);

      // Value Filters › is greater than… 25 keeps the three regions above it.
      let panel = await openFieldPanel(page, host, sheet, 2, 0);
      await panel.getByRole('button', { name: 'Value Filters ›' }).click();
      await panel.getByRole('menuitem', { name: 'is greater than…', exact: true }).click();
      const rule = page.getByTestId('pivot-filter-rule');
      expect(await rule.getByRole('combobox', { name: 'Value field' }).inputValue()).toBe('0');
      const ok = rule.getByRole('button', { name: 'OK' });
      await rule.getByRole('textbox', { name: 'Value', exact: true }).fill('2x');
      expect(await ok.isDisabled()).toBe(true);
      await rule.getByRole('textbox', { name: 'Value', exact: true }).fill('25');
      await ok.click();
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'West', 'Grand Total']);
      expect(await column(page, 1)).toEqual(['45', '40', '50', '135']);

      // Top 10… set to the bottom 1 item replaces the value rule.
      panel = await openFieldPanel(page, host, sheet, 2, 0);
      await panel.getByRole('button', { name: '✓ Value Filters ›' }).click();
      await panel.getByRole('menuitem', { name: 'Top 10…' }).click();
      const top = page.getByTestId('pivot-filter-rule');
      expect(await top.getByRole('textbox', { name: 'Number of items' }).inputValue()).toBe('10');
      await top.getByRole('combobox', { name: 'Top or bottom' }).selectOption('bottom');
      await top.getByRole('textbox', { name: 'Number of items' }).fill('0');
      expect(await top.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await top.getByRole('textbox', { name: 'Number of items' }).fill('1');
      await top.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toEqual(['South', 'Grand Total']);

      // The date field in the rows instead: Date Filters › is between… with two typed dates.
      await page.getByTestId('grid').click(await cellPoint(host, sheet, 3, 0));
      await pane.getByRole('checkbox', { name: 'Region', exact: true }).click();
      await pane.getByRole('checkbox', { name: 'Date', exact: true }).click();
      await expect.poll(async () => (await column(page)).length).toBe(6);
      panel = await openFieldPanel(page, host, sheet, 2, 0);
      await panel.getByRole('button', { name: 'Date Filters ›' }).click();
      await panel.getByRole('menuitem', { name: 'is between…', exact: true }).click();
      const dates = page.getByTestId('pivot-filter-rule');
      await dates.getByRole('textbox', { name: 'Value', exact: true }).fill('2024-01-10');
      await dates.getByRole('textbox', { name: 'Second value' }).fill('2024-02-30');
      expect(await dates.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await dates.getByRole('textbox', { name: 'Second value' }).fill('2024-03-05');
      await dates.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await column(page)).length).toBe(4);
      expect(await column(page, 1)).toEqual(['20', '30', '45', '95']);
    });
  });

  it('sorts a field by a value field from the sort dialog, and lays it out from Field Settings', async () => {
    await pages.run(async ({ page, host }) => {
      const { sheet, pane } = await pivotOf(page, host, SALES, [['Region', 'rows'], ['Sales', 'values']]);
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'South', 'West', 'Grand Total']);

      const panel = await openFieldPanel(page, host, sheet, 2, 0);
      await panel.getByRole('button', { name: 'More Sort Options…' }).click();
      const sort = page.getByTestId('pivot-sort');
      expect(await sort.getByRole('radio', { name: 'Ascending (A to Z) by:' }).isChecked()).toBe(true);
      const descending = sort.getByRole('combobox', { name: 'Descending (Z to A) by:' });
      expect(await descending.isDisabled()).toBe(true);
      await sort.getByRole('radio', { name: 'Descending (Z to A) by:' }).check();
      await descending.selectOption({ label: 'Sum of Sales' });
      await sort.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toEqual(['West', 'East', 'North', 'South', 'Grand Total']);

      // Ascending by the field's own labels again from the same dialog.
      await (await openFieldPanel(page, host, sheet, 2, 0)).getByRole('button', { name: 'More Sort Options…' }).click();
      expect(await sort.getByRole('radio', { name: 'Descending (Z to A) by:' }).isChecked()).toBe(true);
      await sort.getByRole('radio', { name: 'Ascending (A to Z) by:' }).check();
      await sort.getByRole('combobox', { name: 'Ascending (A to Z) by:' }).selectOption({ label: 'Region' });
      await sort.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'South', 'West', 'Grand Total']);

      // Product below Region; Field Settings of Region: tabular form without subtotals.
      await page.getByTestId('grid').click(await cellPoint(host, sheet, 3, 0));
      await pane.getByRole('checkbox', { name: 'Product', exact: true }).click();
      await expect.poll(async () => (await column(page)).includes('Cake')).toBe(true);
      await pane.getByRole('button', { name: 'Options for Region' }).click();
      await page.getByRole('menuitem', { name: 'Field Settings…' }).click();
      const settings = page.getByTestId('pivot-field-settings');
      await settings.getByRole('radio', { name: 'Custom' }).check();
      expect(await settings.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await settings.getByRole('radio', { name: 'None' }).check();
      await settings.getByRole('radio', { name: 'Tabular form' }).check();
      await settings.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page, 1)).toContain('Cake');
      const texts = await paintedTexts(page);
      expect(Object.values(texts).some((t) => t.endsWith(' Total') && t !== 'Grand Total')).toBe(false);
      expect(await column(page)).toContain('North');
    });
  });

  it('changes the data source, adds a calculated field and a calculated item', async () => {
    await pages.run(async ({ page, host }) => {
      const { sheet } = await pivotOf(page, host, SALES, [['Region', 'rows'], ['Sales', 'values']]);
      await expect.poll(() => column(page, 1)).toEqual(['45', '40', '20', '50', '155']);

      // Change Data Source: the first three records only.
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      await openRibbonGroup(page, 'Data');
      await page.getByRole('button', { name: 'Change Data Source…', exact: true }).click();
      const source = page.getByTestId('pivot-source');
      const range = source.getByRole('textbox', { name: 'Table/Range:' });
      expect(await range.inputValue()).toBe('Sheet1!$A$1:$D$6');
      await range.fill('Sheet1!A1:D');
      expect(await source.getByRole('alert').textContent()).toBe('Enter a valid range or a defined name.');
      await range.fill('Sheet1!A1:D4');
      await source.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toEqual(['North', 'South', 'Grand Total']);
      expect(await column(page, 1)).toEqual(['40', '20', '60']);

      // Calculated Field: Field1 = Sales*2, built from the field list of the dialog.
      await openRibbonGroup(page, 'Calculations');
      await page.getByRole('button', { name: 'Fields, Items, & Sets' }).click();
      await page.getByRole('menuitem', { name: 'Calculated Field…' }).click();
      const calc = page.getByTestId('pivot-calc');
      expect(await calc.getByRole('combobox', { name: 'Name:' }).inputValue()).toBe('Field1');
      const formula = calc.getByRole('textbox', { name: 'Formula:' });
      expect(await formula.inputValue()).toBe('= 0');
      await calc.getByRole('listbox', { name: 'Fields and items' }).getByRole('option', { name: 'Sales' }).dblclick();
      expect(await formula.inputValue()).toBe('=Sales');
      await formula.press('End');
      await formula.type('*2');
      await calc.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => Object.values(await paintedTexts(page))).toContain('Sum of Field1');
      const doubled = await paintedTexts(page);
      const north = Object.keys(doubled).find((k) => doubled[k] === 'North')!.split(',')[0];
      expect([1, 2].map((col) => doubled[`${north},${col}`])).toEqual(['40', '80']);

      // Calculated Item in Region: NorthSouth = North + South, shown as one more row.
      await page.getByTestId('grid').click(await cellPoint(host, sheet, Number(north), 0));
      await openRibbonGroup(page, 'Calculations');
      await page.getByRole('button', { name: 'Fields, Items, & Sets' }).click();
      await page.getByRole('menuitem', { name: 'Calculated Item…' }).click();
      const item = page.getByTestId('pivot-calc');
      await expect.poll(() => item.getByRole('option', { name: 'South' }).count()).toBe(1);
      await item.getByRole('combobox', { name: 'Name:' }).fill('NorthSouth');
      await item.getByRole('option', { name: 'North' }).dblclick();
      await item.getByRole('textbox', { name: 'Formula:' }).press('End');
      await item.getByRole('textbox', { name: 'Formula:' }).type('+');
      await item.getByRole('option', { name: 'South' }).dblclick();
      expect(await item.getByRole('textbox', { name: 'Formula:' }).inputValue()).toBe('=North+South');
      await item.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toContain('NorthSouth');
      const texts = await paintedTexts(page);
      const row = Object.keys(texts).find((k) => texts[k] === 'NorthSouth')!.split(',')[0];
      expect(texts[`${row},1`]).toBe('60');

      // Picking the calculated field's name loads its formula; Delete removes it.
      await openRibbonGroup(page, 'Calculations');
      await page.getByRole('button', { name: 'Fields, Items, & Sets' }).click();
      await page.getByRole('menuitem', { name: 'Calculated Field…' }).click();
      const again = page.getByTestId('pivot-calc');
      await again.getByRole('combobox', { name: 'Name:' }).fill('field1');
      expect(await again.getByRole('textbox', { name: 'Formula:' }).inputValue()).toBe('=Sales*2');
      expect(await again.getByRole('button', { name: 'Modify' }).isVisible()).toBe(true);
      await again.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(async () => Object.values(await paintedTexts(page))).not.toContain('Sum of Field1');
    });
  });

  it('drags items into a manual order in the sort dialog', async () => {
    await pages.run(async ({ page, host }) => {
      const { sheet } = await pivotOf(page, host, SALES, [['Region', 'rows'], ['Sales', 'values']]);
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'South', 'West', 'Grand Total']);
      await (await openFieldPanel(page, host, sheet, 2, 0)).getByRole('button', { name: 'More Sort Options…' }).click();
      const sort = page.getByTestId('pivot-sort');
      const list = sort.getByTestId('pivot-item-order');
      await expect.poll(() => list.locator('li[data-pivot-item]').allTextContents()).toEqual(['East', 'North', 'South', 'West']);
      expect(await list.getAttribute('aria-disabled')).toBe('true');
      await sort.getByRole('radio', { name: 'Manual (you can drag items to rearrange them)' }).check();

      // West dragged above East's middle lands first; then Alt+Up lifts South above North.
      const west = (await list.getByText('West', { exact: true }).boundingBox())!;
      const east = (await list.getByText('East', { exact: true }).boundingBox())!;
      await page.mouse.move(west.x + 10, west.y + west.height / 2);
      await page.mouse.down();
      await page.mouse.move(west.x + 10, west.y - 10, { steps: 3 });
      await page.mouse.move(east.x + 10, east.y + 2, { steps: 6 });
      await page.mouse.up();
      await expect.poll(() => list.locator('li[data-pivot-item]').allTextContents()).toEqual(['West', 'East', 'North', 'South']);
      await list.getByText('South', { exact: true }).focus();
      await page.keyboard.press('Alt+ArrowUp');
      await expect.poll(() => list.locator('li[data-pivot-item]').allTextContents()).toEqual(['West', 'East', 'South', 'North']);
      await sort.getByRole('button', { name: 'OK' }).click();
      await expect.poll(() => column(page)).toEqual(['West', 'East', 'South', 'North', 'Grand Total']);

      // The dialog opens again on Manual with that order; Sort A to Z undoes it.
      await (await openFieldPanel(page, host, sheet, 2, 0)).getByRole('button', { name: 'More Sort Options…' }).click();
      expect(await sort.getByRole('radio', { name: 'Manual (you can drag items to rearrange them)' }).isChecked()).toBe(true);
      await expect.poll(() => list.locator('li[data-pivot-item]').allTextContents()).toEqual(['West', 'East', 'South', 'North']);
      await sort.getByRole('button', { name: 'Cancel' }).click();
      await (await openFieldPanel(page, host, sheet, 2, 0)).getByRole('button', { name: 'Sort A to Z' }).click();
      await expect.poll(() => column(page)).toEqual(['East', 'North', 'South', 'West', 'Grand Total']);
    });
  });
});

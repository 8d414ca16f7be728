import { describe, expect, it } from 'vitest';
import { usePageServer } from './harness';
import { applyInPage, paintedTexts, setInput } from './painted';
import { cellPoint, COL_HEADER, COL_PX, columnLefts, dragOnto, fillAt, newestSheet, openFieldPanel, pivotOf, ready, REGIONS, ROW_HEADER, ROW_PX } from './pivotSteps';

const pages = usePageServer();

describe('pivot tables', () => {
  it('Insert › PivotTable on 1,000 records, built in the field list, summarised by average, refreshed when stale', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const commands = [setInput(0, 0, 0, 'Region'), setInput(0, 0, 1, 'Sales')];
      for (let i = 1; i <= 1000; i++) commands.push(setInput(0, i, 0, REGIONS[i % 4]), setInput(0, i, 1, String(i)));
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      await page.getByTestId('grid').click({ position: { x: ROW_HEADER + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 } });

      await page.getByRole('tab', { name: 'Insert', exact: true }).click();
      await page.getByRole('button', { name: 'PivotTable', exact: true }).click();
      const dialog = page.getByTestId('pivot-create');
      await expect.poll(() => dialog.isVisible()).toBe(true);
      expect(await dialog.getByRole('textbox', { name: 'Table/Range:' }).inputValue()).toBe('Sheet1!$A$1:$B$1001');
      await dialog.getByRole('button', { name: 'OK' }).click();

      const pane = page.getByTestId('pivot-pane');
      await expect.poll(() => pane.getByTestId('pivot-field-list').isVisible()).toBe(true);
      await expect.poll(() => page.getByRole('tab', { name: 'PivotTable Analyze' }).getAttribute('aria-selected')).toBe('true');
      await dragOnto(page, pane.locator('[data-pivot-field="Region"]'), pane.getByTestId('pivot-area-rows'));
      await expect.poll(async () => (await paintedTexts(page))['3,0']).toBe('East');
      await dragOnto(page, pane.locator('[data-pivot-field="Sales"]'), pane.getByTestId('pivot-area-values'));
      // 1,000 records: 250 per region; East holds i = 2, 6, …, 998.
      await expect.poll(async () => (await paintedTexts(page))['2,1']).toBe('Sum of Sales');
      const texts = await paintedTexts(page);
      expect([texts['3,1'], texts['6,0'], texts['6,1'], texts['7,0']]).toEqual(['125000', 'West', '125250', 'Grand Total']);
      expect(await pane.getByRole('checkbox', { name: 'Region' }).isChecked()).toBe(true);
      // The default pivot style: a light accent header and the grand total row bold over its line.
      const sheet = await newestSheet(host);
      expect(await fillAt(page, host, sheet, 2, 0)).toBe('#DAE3F3');

      // Pointing at a value while editing writes GETPIVOTDATA; at the grand total only the caption.
      const cellAt = (row: number, col: number) => cellPoint(host, sheet, row, col);
      await page.getByTestId('grid').click(await cellAt(2, 4));
      await page.keyboard.type('=');
      await page.getByTestId('grid').click(await cellAt(3, 1));
      await expect.poll(() => page.getByTestId('cell-editor').inputValue()).toBe('=GETPIVOTDATA("Sum of Sales",$A$3,"Region","East")');
      await page.keyboard.type('-');
      await page.getByTestId('grid').click(await cellAt(7, 1));
      await expect.poll(() => page.getByTestId('cell-editor').inputValue()).toBe('=GETPIVOTDATA("Sum of Sales",$A$3,"Region","East")-GETPIVOTDATA("Sum of Sales",$A$3)');
      await page.keyboard.press('Escape');
      await page.getByTestId('grid').click(await cellAt(4, 0));

      await pane.getByRole('button', { name: 'Options for Sum of Sales' }).click();
      await page.getByRole('menuitem', { name: 'Value Field Settings…' }).click();
      const settings = page.getByTestId('pivot-value-field');
      await settings.getByRole('listbox').selectOption('average');
      expect(await settings.getByRole('textbox').inputValue()).toBe('Average of Sales');
      await settings.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['2,1']).toBe('Average of Sales');
      expect((await paintedTexts(page))['3,1']).toBe('500');

      // Options: "Show grand totals for columns" switches the grand total row of a table of rows.
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      await page.getByRole('button', { name: 'Options', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Options…' }).click();
      const options = page.getByTestId('pivot-options');
      await options.getByRole('checkbox', { name: 'Show grand totals for columns' }).click();
      await options.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['7,0']).toBeUndefined();
      await page.getByRole('button', { name: 'Options', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Options…' }).click();
      expect(await options.getByRole('checkbox', { name: 'Show grand totals for rows' }).isChecked()).toBe(true);
      await options.getByRole('checkbox', { name: 'Show grand totals for columns' }).click();
      await options.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['7,0']).toBe('Grand Total');

      // Alt+ArrowDown on the Row Labels header opens its filter panel, as its button does.
      await page.getByTestId('grid').click(await cellAt(2, 0));
      await page.keyboard.press('Alt+ArrowDown');
      await expect.poll(() => page.getByTestId('pivot-filter').isVisible()).toBe(true);
      // The keyboard stays on the grid, and Escape closes the panel from there.
      await page.keyboard.press('Escape');
      await expect.poll(() => page.getByTestId('pivot-filter').count()).toBe(0);

      // Ctrl+A inside the pivot table selects the table, not the sheet.
      await page.getByTestId('grid').click(await cellAt(4, 1));
      await page.keyboard.press('Control+A');
      await expect.poll(() => page.getByTestId('grid-cells').getAttribute('data-selection')).toBe('2,0,7,1');

      // Typing into the pivot table is refused; an edit of the source makes it stale until refreshed.
      await page.getByTestId('grid').click(await cellAt(3, 1));
      await page.keyboard.type('7');
      await expect.poll(() => page.getByText("We can't change this part of a PivotTable.").count()).toBeGreaterThan(0);
      await applyInPage(page, setInput(0, 2, 1, '250002'));
      const bar = page.getByTestId('pivot-stale-bar');
      await expect.poll(() => bar.isVisible()).toBe(true);
      await bar.getByRole('button', { name: 'Refresh' }).click();
      await expect.poll(() => bar.count()).toBe(0);
      await expect.poll(async () => (await paintedTexts(page))['3,1']).toBe('1500');
    });
  });

  it('fits the columns to the pivot output, shows values as percentages, filters labels, groups dates by months and shows details', async () => {
    await pages.run(async ({ page, host }) => {
      // Ten-digit sums: a 64-pixel column would show them in exponent form.
      const records = [
        ['Date', 'Region', 'Sales'],
        ['2024-01-05', 'North', '987654321'],
        ['2024-01-20', 'South', '123456789'],
        ['2024-02-11', 'North', '987654321'],
        ['2024-03-02', 'East', '111111111'],
      ];
      const { sheet, pane } = await pivotOf(page, host, records, [['Region', 'rows'], ['Sales', 'values']]);
      await expect.poll(async () => (await paintedTexts(page))['6,1']).toBe('2209876542');
      const lefts = await columnLefts(host, sheet);
      expect(lefts[2] - lefts[1]).toBeGreaterThan(COL_PX);
      expect((await paintedTexts(page))['3,1']).toBe('111111111');

      // Value Field Settings › Show Values As › % of Grand Total, with two decimals shown by the core's format.
      await pane.getByRole('button', { name: 'Options for Sum of Sales' }).click();
      await page.getByRole('menuitem', { name: 'Value Field Settings…' }).click();
      const settings = page.getByTestId('pivot-value-field');
      await settings.getByRole('tab', { name: 'Show Values As' }).click();
      await settings.getByRole('combobox', { name: 'Show Values As' }).selectOption({ label: '% of Grand Total' });
      expect(await settings.getByRole('listbox', { name: 'Base field' }).isDisabled()).toBe(true);
      await settings.getByRole('combobox', { name: 'Number format' }).selectOption('0.00%');
      await settings.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['3,1']).toBe('5.03%');
      const shares = await paintedTexts(page);
      expect(['4,1', '5,1', '6,1'].map((k) => shares[k])).toEqual(['89.39%', '5.59%', '100.00%']);

      // The drop-down of "Row Labels" › Label Filters › begins with… "N" leaves North alone.
      const grid = page.getByTestId('grid');
      const dropDown = () => openFieldPanel(page, host, sheet, 2, 0);
      let panel = await dropDown();
      await panel.getByRole('button', { name: 'Label Filters ›' }).click();
      await panel.getByRole('menuitem', { name: 'begins with…' }).click();
      const rule = page.getByTestId('pivot-filter-rule');
      await rule.getByRole('textbox', { name: 'Value' }).fill('N');
      await rule.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['3,0']).toBe('North');
      expect((await paintedTexts(page))['4,0']).toBe('Grand Total');
      panel = await dropDown();
      await panel.getByRole('button', { name: 'Clear Filter From “Region”' }).click();
      await expect.poll(async () => (await paintedTexts(page))['3,0']).toBe('East');

      // A double click on East's value lists its one record on a new sheet.
      await grid.dblclick(await cellPoint(host, sheet, 3, 1));
      await expect.poll(async () => (await paintedTexts(page))['0,0']).toBe('Date');
      const details = await paintedTexts(page);
      expect([details['1,1'], details['2,1']]).toEqual(['East', undefined]);
      const record = (await host.dispatch({ type: 'snapshot', sheet: await newestSheet(host), r0: 1, c0: 2, r1: 1, c1: 2 })) as { ok: { snapshot: { cells: { input: string }[] } } };
      expect(record.ok.snapshot.cells[0].input).toBe('111111111');
      const names = ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { id: number; name: string }[] } } }).ok.info.sheets;
      await page.getByRole('tab', { name: names.find((s) => s.id === sheet)!.name, exact: true }).click();
      await expect.poll(async () => (await paintedTexts(page))['3,0']).toBe('East');

      // Dates in the rows, grouped by months from the ribbon's Group Field.
      await grid.click(await cellPoint(host, sheet, 3, 0));
      await pane.getByRole('checkbox', { name: 'Region', exact: true }).click();
      await pane.getByRole('checkbox', { name: 'Date', exact: true }).click();
      await expect.poll(async () => Object.values(await paintedTexts(page)).filter((t) => t.includes('2024')).length).toBe(4);
      await grid.click(await cellPoint(host, sheet, 3, 0));
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      await page.getByRole('button', { name: 'Group Field' }).click();
      const grouping = page.getByTestId('pivot-group');
      expect(await grouping.getByRole('listbox').evaluate((list) => [...(list as HTMLSelectElement).selectedOptions].map((o) => o.text))).toEqual(['Months']);
      await grouping.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => { const t = await paintedTexts(page); return ['3,0', '4,0', '5,0', '6,0'].map((k) => t[k]); }).toEqual(['Jan', 'Feb', 'Mar', 'Grand Total']);
    });
  });

  it('creates a recommended pivot table, moves it, refuses a partial clear and deletes it whole', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Sales'], ['North', '10'], ['South', '20'], ['North', '30'], ['East', '40']];
      const commands = rows.flatMap((row, r) => row.map((text, c) => setInput(0, r, c, text)));
      expect(await applyInPage(page, { type: 'compound', commands })).toBe(true);
      const grid = page.getByTestId('grid');
      await grid.click({ position: { x: ROW_HEADER + COL_PX / 2, y: COL_HEADER + ROW_PX / 2 } });
      await page.getByRole('tab', { name: 'Insert', exact: true }).click();
      await page.getByRole('button', { name: 'Recommended PivotTables', exact: true }).click();
      const dialog = page.getByTestId('pivot-recommended');
      await expect.poll(() => dialog.getByRole('option').count()).toBeGreaterThan(0);
      await expect.poll(() => dialog.getByTestId('pivot-recommended-preview').locator('tr').count()).toBeGreaterThan(1);
      await dialog.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['2,0']).toBeDefined();
      const sheet = await newestSheet(host);
      await expect.poll(async () => Object.values(await paintedTexts(page))).toContain('Grand Total');

      // Move PivotTable › Existing Worksheet at E5 of the same sheet.
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      // The window is too narrow for the whole tab: the Actions group shows as its button.
      await page.getByRole('button', { name: 'Actions', exact: true }).click();
      await page.getByRole('button', { name: 'Move PivotTable', exact: true }).click();
      const move = page.getByTestId('pivot-move');
      const names = ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { id: number; name: string }[] } } }).ok.info.sheets;
      await move.getByRole('textbox').fill(`${names.find((s) => s.id === sheet)!.name}!E5`);
      await move.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['4,4']).toBe('Row Labels');
      expect((await paintedTexts(page))['2,0']).toBeUndefined();

      // Clearing half of it is refused; clearing all of it asks, then deletes the pivot table.
      await grid.click(await cellPoint(host, sheet, 5, 4));
      await page.keyboard.press('Delete');
      await expect.poll(() => page.getByText("We can't change this part of a PivotTable.").count()).toBeGreaterThan(0);
      await page.getByRole('button', { name: 'Actions', exact: true }).click();
      await page.getByRole('button', { name: 'Select', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Entire PivotTable' }).click();
      await page.keyboard.press('Delete');
      const remove = page.getByTestId('pivot-delete');
      await expect.poll(() => remove.isVisible()).toBe(true);
      await remove.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(async () => (await paintedTexts(page))['4,4']).toBeUndefined();
      const left = (await host.dispatch({ type: 'pivotAt', sheet, row: 4, col: 4 })) as { ok: Record<string, unknown> };
      expect(JSON.stringify(left.ok)).not.toContain('"id"');
    });
  });

  it('filters by a report filter field from its drop-down and shows its pages on sheets of their own', async () => {
    await pages.run(async ({ page, host }) => {
      await ready(page);
      const rows = [['Region', 'Product', 'Sales'], ['North', 'Tea', '10'], ['South', 'Tea', '20'], ['North', 'Cake', '30'], ['East', 'Cake', '40']];
      const { sheet } = await pivotOf(page, host, rows, [['Region', 'filters'], ['Product', 'rows'], ['Sales', 'values']]);
      const grid = page.getByTestId('grid');
      await expect.poll(async () => Object.values(await paintedTexts(page))).toContain('(All)');

      // The drop-down of the page cell: North alone.
      const edges = await columnLefts(host, sheet);
      await grid.click({ position: { x: ROW_HEADER + edges[2] - 9, y: COL_HEADER + 3 * ROW_PX - 9 } });
      const panel = page.getByTestId('pivot-filter');
      await expect.poll(() => panel.getByRole('checkbox', { name: 'North' }).isVisible()).toBe(true);
      await panel.getByRole('checkbox', { name: '(Select All)' }).click();
      await panel.getByRole('checkbox', { name: 'North' }).click();
      await panel.getByRole('button', { name: 'OK' }).click();
      await expect.poll(async () => (await paintedTexts(page))['2,1']).toBe('North');
      const north = await paintedTexts(page);
      expect(['5,0', '5,1', '6,0', '6,1', '7,1'].map((k) => north[k])).toEqual(['Cake', '30', 'Tea', '10', '40']);

      // Show Report Filter Pages: a sheet for each region, named after it.
      await page.getByRole('tab', { name: 'PivotTable Analyze' }).click();
      await page.getByRole('button', { name: 'Options', exact: true }).click();
      await page.getByRole('menuitem', { name: 'Show Report Filter Pages…' }).click();
      await page.getByTestId('pivot-filter-pages').getByRole('button', { name: 'OK' }).click();
      const sheetNames = async () => ((await host.dispatch({ type: 'info' })) as { ok: { info: { sheets: { name: string }[] } } }).ok.info.sheets.map((s) => s.name);
      await expect.poll(sheetNames).toEqual(expect.arrayContaining(['East', 'North', 'South']));
      await expect.poll(() => page.getByRole('tab', { name: 'South', exact: true }).count()).toBe(1);
    });
  });
});

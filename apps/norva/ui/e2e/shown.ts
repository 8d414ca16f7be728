/** What a user sees whole: the texts of a dialog that its boxes cut off or break over lines. */
import type { Locator } from 'playwright-core';

/**
 * The texts under `root` that are not shown whole: a drop-down narrower than its longest choice,
 * a one-line label (matched by `oneLine`) broken over two lines, and the root's own width when
 * its content runs past it.
 */
export function cutTexts(root: Locator, oneLine?: string): Promise<string[]> {
  return root.evaluate((element, selector) => {
    const cut: string[] = [];
    for (const select of element.querySelectorAll('select')) {
      const shown = select.offsetWidth;
      const style = select.style.width;
      select.style.width = 'max-content';
      const whole = select.offsetWidth;
      select.style.width = style;
      if (shown < whole) cut.push(select.selectedOptions[0]?.text ?? '');
    }
    for (const label of selector ? element.querySelectorAll(selector) : []) {
      const text = label.firstChild;
      if (text?.nodeType !== Node.TEXT_NODE) continue;
      const range = document.createRange();
      range.selectNodeContents(text);
      if (new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size > 1) cut.push(label.textContent ?? '');
    }
    if (element.scrollWidth > element.clientWidth) cut.push(`(${element.scrollWidth} px in ${element.clientWidth} px)`);
    return cut;
  }, oneLine);
}

// The series formula, in the formula bar's place while a series (or a part of one) is selected:
// Enter applies the typed =SERIES(…), Escape discards it; both give the grid the keyboard back.
import { useState } from 'react';
import { applySeriesFormula, seriesFormula } from '../chart/seriesFormula';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';

const SERIES_PARTS = new Set(['series', 'dataLabels', 'trendline', 'errorBars']);

/** The index of the series whose formula the bar shows, or null. */
export function formulaSeries(store: AppStore): number | null {
  const element = store.charts.selection?.element;
  return element && SERIES_PARTS.has(element.type) && 'series' in element ? element.series : null;
}

export function SeriesFormula({ store, index }: { store: AppStore; index: number }) {
  const chart = store.charts.selectedChart()?.chart;
  const shown = chart ? seriesFormula(chart, index) : '';
  const [text, setText] = useState<string | null>(null);
  const done = () => {
    setText(null);
    store.hooks.focusGrid?.();
  };
  const commit = () => {
    if (text === null || !chart) return done();
    const next = applySeriesFormula(chart, index, text);
    if (!next) {
      store.pushError(translate('norva.chart.badSeriesFormula'));
      return;
    }
    void store.charts.update(next);
    done();
  };
  return (
    <input
      data-testid="series-formula"
      aria-label={translate('norva.chart.seriesFormula')}
      className="block h-6 w-full border border-ui-border bg-ui-bg px-1 leading-5"
      value={text ?? shown}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          commit();
        } else if (event.key === 'Escape') {
          event.preventDefault();
          done();
        }
      }}
    />
  );
}

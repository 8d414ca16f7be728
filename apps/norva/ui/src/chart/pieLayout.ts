// Pies and doughnuts: slices clockwise from the first slice angle, rings in series order.
import { Builder } from './builder';
import { drawLabel, labelSettings, labelSize, labelText } from './decorations';
import { pointFill } from './drawing';
import { type Box, type ChartElement, r2, sectorPath } from './scene';
import { lineColor, lineWidthPx } from './seriesModel';

const TURN = 2 * Math.PI;

export function layoutPie(b: Builder, content: Box): Box {
  const doughnut = b.chart.kind.type === 'doughnut';
  const shown = doughnut ? b.series : b.series.slice(0, 1);
  const diameter = 0.75 * Math.min(content.w, content.h) * (b.thumbnail ? 1.25 : 1);
  const outer = Math.max(0, diameter / 2);
  const cx = content.x + content.w / 2;
  const cy = content.y + content.h / 2;
  const plot: Box = { x: r2(cx - outer), y: r2(cy - outer), w: r2(2 * outer), h: r2(2 * outer) };
  const hole = doughnut ? (Math.min(90, Math.max(10, b.chart.holeSize ?? 50)) / 100) * outer : 0;
  const ringWidth = shown.length ? (outer - hole) / shown.length : 0;
  const start = (((b.chart.firstSliceAngle ?? 0) % 360) * Math.PI) / 180;
  shown.forEach((s, ring) => {
    const r0 = doughnut ? hole + ring * ringWidth : 0;
    const r1 = doughnut ? r0 + ringWidth : outer;
    const positive = s.values.map((v) => (v !== null && v > 0 ? v : 0));
    const sum = positive.reduce((a, c) => a + c, 0);
    if (sum <= 0) return;
    let a0 = start;
    positive.forEach((v, i) => {
      if (v <= 0) return;
      const a1 = a0 + (v / sum) * TURN;
      const el: ChartElement = { type: 'series', series: s.index, point: i };
      const own = s.record.dataPoints?.find((p) => p.idx === i);
      const fill = pointFill(b, s, i);
      const stroke = own?.line ? lineColor(own.line, s.stroke, b.opts.theme) : s.stroke;
      b.items.push({ t: 'path', d: sectorPath(cx, cy, r0, r1, a0, a1), fill: fill === 'none' ? undefined : fill, stroke: stroke ?? undefined, lineWidth: own?.line ? lineWidthPx(own.line, 1) : 1, join: 'round', el });
      b.hit(el, { kind: 'sector', cx: r2(cx), cy: r2(cy), r0: r2(r0), r1: r2(r1), a0, a1 });
      const settings = b.thumbnail ? null : labelSettings(s, i);
      if (settings) {
        const text = labelText(b, s, i, settings, s.data.categories[i] ?? String(i + 1), s.values[i], v / sum);
        const size = labelSize(b, settings, text);
        const half = Math.max(size.w, size.h) / 2;
        const mid = (a0 + a1) / 2;
        const position = settings.position ?? 'bestFit';
        let r: number;
        if (position === 'outsideEnd') r = r1 + half + 6;
        else if (position === 'insideEnd') r = r1 - half - 4;
        else if (position === 'center' || (doughnut && position !== 'bestFit')) r = (r0 + r1) / 2;
        else if (doughnut || position === 'bestFit') {
          const middle = (r0 + r1) / 2;
          const chord = 2 * middle * Math.sin(Math.min(Math.PI / 2, (a1 - a0) / 2));
          r = chord >= size.w && r1 - r0 >= size.h ? 0.6 * (r0 + r1) : r1 + half + 6;
          if (doughnut && position === 'bestFit') r = middle;
        } else r = (r0 + r1) / 2;
        const x = cx + r * Math.sin(mid);
        const y = cy - r * Math.cos(mid);
        drawLabel(b, settings, x, y, text, { type: 'dataLabels', series: s.index, point: i }, [cx + r1 * Math.sin(mid), cy - r1 * Math.cos(mid)]);
      }
      a0 = a1;
    });
  });
  return plot;
}

// Line icons on a 20 × 20 grid: round caps and joins, no fill, stroked in the text colour.
import type { ReactNode } from 'react';

const PATHS: Record<string, string> = {
  cut: 'M6 14a2 2 0 1 0 0 .1M14 14a2 2 0 1 0 0 .1M7.5 12.5 15 3M12.5 12.5 5 3',
  copy: 'M7 7h9v10H7zM4 13V3h9',
  paste: 'M6 4h8v13H6zM8 3h4v3H8z',
  undo: 'M5 8h8a4 4 0 0 1 0 8H9M5 8l3-3M5 8l3 3',
  redo: 'M15 8H7a4 4 0 0 0 0 8h4M15 8l-3-3M15 8l-3 3',
  find: 'M8.5 8.5m-5 0a5 5 0 1 0 10 0a5 5 0 1 0-10 0M12.5 12.5 17 17',
  insertRows: 'M3 6h14M3 10h14M3 14h14M10 2v3',
  insertCols: 'M6 3v14M10 3v14M14 3v14M2 10h3',
  deleteRows: 'M3 6h14M3 14h14M7 9l6 2M13 9l-6 2',
  deleteCols: 'M6 3v14M14 3v14M9 7l2 6M11 7l-2 6',
  percent: 'M5 15 15 5M6 6m-1.5 0a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0M14 14m-1.5 0a1.5 1.5 0 1 0 3 0a1.5 1.5 0 1 0-3 0',
  comma: 'M9 13c1 0 1 2 -1 4',
  decimalMore: 'M3 14h1M7 14a2 3 0 1 0 4 0a2 3 0 1 0-4 0M13 6h5M15.5 3.5v5',
  decimalLess: 'M3 14h1M7 14a2 3 0 1 0 4 0a2 3 0 1 0-4 0M13 6h5',
  currency: 'M13 6c-1-1-5-1-5 1s5 1 5 3-4 2-5 1M10.5 4v12',
  merge: 'M3 5h14v10H3zM6 10h8M12 8l2 2-2 2M8 8l-2 2 2 2',
  clear: 'M5 15h10M7 13 13 5l3 3-6 6',
  sort: 'M6 4v12M3 13l3 3 3-3M13 4h4M13 9h3M13 14h2',
  filter: 'M3 4h14l-5 6v5l-4 2v-7z',
  sigma: 'M15 4H5l5 6-5 6h10',
  fx: 'M6 16c2 0 2-12 5-12M5 9h5M11 11l5 5M16 11l-5 5',
  table: 'M3 4h14v12H3zM3 8h14M3 12h14M8 4v12',
  picture: 'M3 4h14v12H3zM3 14l4-4 3 3 2-2 5 4M13 8m-1 0a1 1 0 1 0 2 0a1 1 0 1 0-2 0',
  link: 'M8 12l4-4M6 10l-2 2a2.8 2.8 0 0 0 4 4l2-2M14 10l2-2a2.8 2.8 0 0 0-4-4l-2 2',
  sheet: 'M4 3h9l3 3v11H4zM13 3v3h3',
  plus: 'M10 4v12M4 10h12',
  zoom: 'M8.5 8.5m-5 0a5 5 0 1 0 10 0a5 5 0 1 0-10 0M12.5 12.5 17 17M6.5 8.5h4M8.5 6.5v4',
  gridlines: 'M3 3h14v14H3zM3 8h14M3 12h14M8 3v14M12 3v14',
  formulaBar: 'M3 6h14v8H3zM6 8v4',
  freeze: 'M3 3h14v14H3zM3 7h14M7 3v14',
  calc: 'M5 3h10v14H5zM7 6h6M7 10h1M10 10h1M13 10h0M7 13h1M10 13h1',
  comment: 'M3 4h14v9H8l-4 3v-3H3z',
  note: 'M4 3h12v10l-4 4H4zM12 17v-4h4',
  lock: 'M5 9h10v8H5zM7 9V6a3 3 0 0 1 6 0v3',
  print: 'M6 8V3h8v5M4 8h12v6H4zM6 12h8v5H6z',
  pdf: 'M5 3h7l3 3v11H5zM7 11h6M7 14h4',
  open: 'M3 6h5l2 2h7v8H3z',
  save: 'M4 3h10l3 3v11H4zM7 3v4h6V3M7 17v-5h6v5',
  home: 'M3 10 10 4l7 6M5 8v8h10V8',
  back: 'M12 4 6 10l6 6',
  close: 'M5 5l10 10M15 5 5 15',
  chevronDown: 'M6 8l4 4 4-4',
  chevronRight: 'M8 6l4 4-4 4',
  cloud: 'M6 15a3 3 0 0 1 0-6 4 4 0 0 1 8-1 3.5 3.5 0 0 1 0 7z',
  folder: 'M3 6h5l2 2h7v8H3z',
  file: 'M5 3h7l3 3v11H5zM12 3v3h3',
  device: 'M3 5h14v9H3zM7 17h6M10 14v3',
  refresh: 'M15 7a6 6 0 1 0 1 5M15 3v4h-4',
  rename: 'M4 16h3l9-9-3-3-9 9zM11 6l3 3',
  trash: 'M4 6h12M8 6V4h4v2M6 6l1 11h6l1-11',
  menu: 'M4 6h12M4 10h12M4 14h12',
  more: 'M5 10h.1M10 10h.1M15 10h.1',
  sparkle: 'M10 3v4M10 13v4M3 10h4M13 10h4',
  options: 'M10 10m-2.5 0a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0-5 0M10 3v2M10 15v2M3 10h2M15 10h2',
  help: 'M8 8a2 2 0 1 1 3 1.7c-.8.5-1 1-1 1.8M10 14.5h.1',
  painter: 'M4 3h10v4H4zM14 5h2v4h-6v3M9 12h2v5H9z',
  bold: 'M6 4h5a3 3 0 0 1 0 6H6zM6 10h6a3 3 0 0 1 0 6H6z',
  italic: 'M9 4h6M5 16h6M12 4 8 16',
  underline: 'M6 4v6a4 4 0 0 0 8 0V4M5 17h10',
  strike: 'M4 10h12M13 6c-1-2-7-2-7 1M7 14c1 2 7 2 7-1',
  alignLeft: 'M3 5h14M3 9h9M3 13h14M3 17h9',
  alignCenter: 'M3 5h14M5.5 9h9M3 13h14M5.5 17h9',
  alignRight: 'M3 5h14M8 9h9M3 13h14M8 17h9',
  alignTop: 'M3 3h14M10 6v11M7 9l3-3 3 3',
  alignMiddle: 'M3 10h14M10 3v4M10 13v4',
  alignBottom: 'M3 17h14M10 3v11M7 11l3 3 3-3',
  wrap: 'M3 5h14M3 10h11a2.5 2.5 0 0 1 0 5h-4M12 13l-2 2 2 2M3 15h4',
  textColor: 'M6 14 10 4l4 10M7.5 10h5',
  fillColor: 'M5 10l5-6 5 6-5 5zM16 12c0 1.5 1.5 2 1.5 3',
  borders: 'M3 3h14v14H3zM3 10h14M10 3v14',
  borderAll: 'M3 3h14v14H3zM3 10h14M10 3v14',
  borderOutline: 'M3 3h14v14H3z',
  borderBottom: 'M3 17h14',
  borderTop: 'M3 3h14',
  borderLeft: 'M3 3v14',
  borderRight: 'M17 3v14',
  borderNone: 'M3 3h1M7 3h1M12 3h1M16 3h1M3 17h1M7 17h1M12 17h1M16 17h1',
  chartColumn: 'M3 17h14M5 17V9M9 17V5M13 17v-6M16 17V8',
  chartLine: 'M3 17h14M3 14l4-5 4 3 6-7',
  chartPie: 'M10 10V3a7 7 0 1 1-7 7zM12 2a6 6 0 0 1 6 6h-6z',
  sparkLine: 'M2 13l4-4 3 3 4-6 5 5',
  sparkColumn: 'M4 15V9M8 15V5M12 15v-4M16 15V7',
  sparkWinLoss: 'M4 9V5M8 9V5M12 11v4M16 9V5M2 10h16',
};

export type IconName = keyof typeof PATHS;

/** An icon by name, or any drawn element given in its place. */
export function Icon({ name, size = 16 }: { name: IconName | ReactNode; size?: number }) {
  if (typeof name !== 'string') return <>{name}</>;
  const format = /^(bold|italic|underline|strike|align|wrap|textColor|fillColor|border)/.test(name);
  return (
    <svg
      aria-hidden="true"
      width={size}
      height={size}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth={format ? 1.6 : 1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      <path d={PATHS[name] ?? ''} />
    </svg>
  );
}

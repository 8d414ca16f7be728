// Keys the grid itself takes while it has the keyboard and no edit is open: selected pictures and
// charts first, then held comments, the flash-fill suggestion, Escape, drop-downs, pivot selection,
// moves and typing.
import type { KeyboardEvent } from 'react';
import type { AppStore } from '../store/appStore';
import { openCellDropdown } from './cellDropdown';

export interface GridKeyPlace {
  /** Rows a Page Down moves: those shown in the first pane, less one. */
  pageRows: number;
  /** Where a cell's drop-down opens, in client pixels. */
  dropPoint: (row: number, col: number) => { x: number; y: number };
}

/** A key that types a character into a new edit: no Ctrl, Cmd or Alt, and not Shift+Space. */
export function isPrintable(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || [...event.key].length !== 1) return false;
  return !(event.shiftKey && event.key === ' ');
}

const NAVIGATION = /^(Arrow|Page|Home|End|Tab|Enter)/;
const CLIPBOARD_KEYS = new Set(['c', 'x', 'v']);
/** Keys that only start a chord: they leave a selected object as it is. */
const MODIFIERS = new Set(['Control', 'Meta', 'Shift', 'Alt', 'AltGraph', 'CapsLock', 'Fn', 'OS']);

/** A selected picture: true when it took the key. */
function pictureKey(store: AppStore, event: KeyboardEvent): boolean {
  const pictures = store.pictures;
  if (!pictures.active()) return false;
  if (event.key === 'Escape') {
    if (pictures.cropping) pictures.toggleCrop();
    else pictures.deselect();
  } else if (event.key === 'Delete' || event.key === 'Backspace') {
    void pictures.remove();
  } else if (!isPrintable(event)) {
    // Any other key leaves the picture and goes on to the cells.
    pictures.deselect();
    return false;
  }
  // A printable key never starts an edit of the cell under a picture.
  event.preventDefault();
  event.stopPropagation();
  return true;
}

/** A selected chart: true when the key ends at it (a printable one is kept from starting an edit). */
function chartKey(store: AppStore, event: KeyboardEvent): boolean {
  const charts = store.charts;
  if (charts.key(event.key)) {
    event.preventDefault();
    return true;
  }
  if (!charts.selection) return false;
  // The clipboard chords copy, cut or paste the chart itself, so they keep it selected.
  if ((event.ctrlKey || event.metaKey) && CLIPBOARD_KEYS.has(event.key.toLowerCase())) return true;
  if (NAVIGATION.test(event.key) || event.ctrlKey || event.metaKey) {
    charts.deselect();
    return false;
  }
  if (isPrintable(event)) event.preventDefault();
  return true;
}

/** The filter panel of the pivot drop-down button on a cell, as its button opens it; false when the cell has none. */
function openPivotDropdown(store: AppStore, row: number, col: number, place: GridKeyPlace): boolean {
  const sheet = store.getState().activeSheet;
  const { cols, rows } = store.geometry(sheet);
  const drop = store.pivots.dropButtonsIn(sheet, cols, rows, { r0: row, c0: col, r1: row, c1: col }).find((button) => button.row === row && button.col === col);
  if (!drop) return false;
  const at = place.dropPoint(row, col);
  store.openDialog({ kind: 'pivotFilter', id: drop.id, target: drop.target, x: Math.round(at.x), y: Math.round(at.y) });
  return true;
}

/** Escape lets go of a pinned thread or a comment being written; true when there was one. */
function releaseComment(store: AppStore): boolean {
  const { pinned, composing } = store.annotations.getState();
  if (!pinned && !composing) return false;
  store.annotations.pin(null);
  store.annotations.cancelCompose();
  return true;
}

export function gridKeyDown(store: AppStore, event: KeyboardEvent, place: GridKeyPlace): void {
  if (MODIFIERS.has(event.key)) return;
  if (pictureKey(store, event)) return;
  if (chartKey(store, event)) return;
  if (event.key === 'Escape' && releaseComment(store)) {
    event.preventDefault();
    return;
  }
  const ctrl = event.ctrlKey || event.metaKey;
  if (store.flash.preview && (event.key === 'Enter' || event.key === 'Escape') && !event.shiftKey && !ctrl && !event.altKey) {
    event.preventDefault();
    if (event.key === 'Enter') void store.flash.accept();
    else store.flash.dismiss();
    return;
  }
  if (event.key === 'Escape') {
    if (store.getState().painter) store.stopFormatPainter();
    else store.cells.clearClip();
    return;
  }
  if (isPrintable(event)) {
    event.preventDefault();
    store.editing.beginEdit(event.key);
    return;
  }
  if (event.altKey && !ctrl && !event.shiftKey && event.key === 'ArrowDown') {
    const { row, col } = store.activeAnchor();
    if (openPivotDropdown(store, row, col, place) || openCellDropdown(store, row, col, place.dropPoint(row, col))) event.preventDefault();
    return;
  }
  const selectAll = ctrl && !event.altKey && ((event.key.toLowerCase() === 'a' && !event.shiftKey) || (event.shiftKey && event.key === '*'));
  if (selectAll && store.pivots.selectWhole()) {
    event.preventDefault();
    return;
  }
  if (!NAVIGATION.test(event.key) && !(ctrl && event.key.toLowerCase() === 'a')) return;
  // Sheet switching and outline grouping belong to the shortcut table.
  if (event.altKey || (ctrl && event.key.startsWith('Page'))) return;
  event.preventDefault();
  void store.navigateKey({ key: event.key, shift: event.shiftKey, ctrl }, place.pageRows);
}

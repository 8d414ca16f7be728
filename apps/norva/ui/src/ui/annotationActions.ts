// The window's note, comment and link actions, run through the store's annotations controller.
import type { AppStore } from '../store/appStore';
import type { Actions } from '../keys/shortcuts';
import { followLink } from '../store/links';

export function annotationActions(store: AppStore): Actions {
  const notes = store.annotations;
  const active = () => {
    const { row, col } = store.activeAnchor();
    return { sheet: store.getState().activeSheet, row, col };
  };
  return {
    editNote: () => notes.editNote(),
    deleteNote: () => notes.deleteNotes(),
    toggleNote: () => notes.toggleNote(),
    showAllNotes: () => notes.toggleAllNotes(),
    prevNote: () => notes.stepNote(-1),
    nextNote: () => notes.stepNote(1),
    convertNotes: () => notes.convertNotes(),
    newComment: () => notes.newComment(),
    replyComment: () => notes.pin(active()),
    deleteComment: () => notes.deleteThreads(),
    deleteAnnotations: () => notes.deleteAny(),
    prevComment: () => notes.stepComment(-1),
    nextComment: () => notes.stepComment(1),
    commentsPane: () => notes.togglePane(),
    openLink: () => {
      const { sheet, row, col } = active();
      return followLink(store, sheet, row, col);
    },
    removeLink: () => notes.removeLink(),
  };
}

// A comment thread as a card: the first comment, the replies, resolve, edit and delete, and the
// reply box with mentions. Shown over the grid and in the Comments pane.
import { useState } from 'react';
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import { AnnotationsController, shownDate, type AnnotatedCell, type Comment, type Thread } from '../store/annotations';
import { buttonClass, primaryClass } from './kit';
import { MentionBox } from './MentionBox';

const smallButton = 'rounded px-1.5 text-xs hover:bg-ui-hover disabled:opacity-50';

function Avatar({ initials }: { initials: string }) {
  return (
    <span aria-hidden="true" className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-[#7719aa] text-xs font-semibold text-white">
      {initials}
    </span>
  );
}

function CommentEntry(props: { store: AppStore; cell: AnnotatedCell; comment: Comment; reply: boolean }) {
  const { store, cell, comment, reply } = props;
  const [editing, setEditing] = useState<string | null>(null);
  const controller = store.annotations;
  return (
    <div data-testid={reply ? 'comment-reply' : 'comment-first'} className="flex gap-2 py-1">
      <Avatar initials={comment.author?.initials || '?'} />
      <div className="min-w-0 flex-1">
        <div className="flex items-baseline gap-2">
          <span className="truncate text-sm font-semibold">{comment.author?.name || translate('norva.comments.unknownAuthor')}</span>
          <span className="text-xs text-ui-muted">{shownDate(comment.date)}</span>
        </div>
        {editing === null ? (
          <p data-testid="comment-text" className="whitespace-pre-wrap break-words text-sm">
            {comment.text}
          </p>
        ) : (
          <div className="mt-1">
            <MentionBox value={editing} onChange={setEditing} persons={controller.persons()} user={controller.currentUser()} label={translate('norva.comments.editLabel')} autoFocus />
            <div className="mt-1 flex justify-end gap-1">
              <button type="button" className={buttonClass} onClick={() => setEditing(null)}>
                {translate('common.cancel')}
              </button>
              <button
                type="button"
                className={primaryClass}
                disabled={!editing.trim()}
                onClick={() => void controller.editComment(cell, comment.id, editing).then((ok) => ok && setEditing(null))}
              >
                {translate('cmd.save')}
              </button>
            </div>
          </div>
        )}
        {editing === null && (
          <div className="flex gap-1">
            <button type="button" className={smallButton} onClick={() => setEditing(comment.text)}>
              {translate('norva.comments.edit')}
            </button>
            {reply && (
              <button type="button" className={smallButton} onClick={() => void controller.deleteReply(cell, comment.id)}>
                {translate('cmd.delete')}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

/** The card of one thread; `onOpen` is told of a click outside its controls. */
export function ThreadView(props: { store: AppStore; sheet: number; thread: Thread; autoFocusReply?: boolean; compact?: boolean; onOpen?: () => void }) {
  const { store, sheet, thread } = props;
  const controller = store.annotations;
  const cell = { sheet, row: thread.row, col: thread.col };
  const [reply, setReply] = useState('');
  const address = AnnotationsController.address(thread);
  const post = () => {
    if (!reply.trim()) return;
    void controller.reply(cell, reply).then(() => setReply(''));
  };
  return (
    <div
      data-testid="thread"
      data-cell={address}
      className="text-ui-text"
      onClick={(event) => {
        if (props.onOpen && !(event.target as HTMLElement).closest('button, textarea, input, [role="listbox"]')) props.onOpen();
      }}
    >
      <div className="flex items-center gap-1 border-b border-ui-border pb-1 text-xs">
        <span data-testid="thread-address" className="flex-1 font-semibold">
          {address}
          {thread.resolved ? ` · ${translate('norva.comments.resolved')}` : ''}
        </span>
        <button type="button" data-testid="thread-resolve" className={smallButton} onClick={() => void controller.resolve(cell, !thread.resolved)}>
          {translate(thread.resolved ? 'norva.comments.reopen' : 'norva.comments.resolve')}
        </button>
        <button type="button" className={smallButton} onClick={() => void controller.deleteThreads(cell)}>
          {translate('norva.comments.deleteThread')}
        </button>
      </div>
      <CommentEntry store={store} cell={cell} comment={thread} reply={false} />
      {thread.replies.map((entry) => (
        <CommentEntry key={entry.id} store={store} cell={cell} comment={entry} reply />
      ))}
      {!thread.resolved && !props.compact && (
        <div className="mt-1">
          <MentionBox
            testId="reply-box"
            value={reply}
            onChange={setReply}
            persons={controller.persons()}
            user={controller.currentUser()}
            label={translate('norva.comments.replyLabel')}
            placeholder={translate('norva.comments.replyPlaceholder')}
            autoFocus={props.autoFocusReply}
            onKey={(event) => {
              if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
                post();
                return true;
              }
              return false;
            }}
          />
          <div className="mt-1 flex justify-end">
            <button type="button" className={primaryClass} disabled={!reply.trim()} onClick={post}>
              {translate('norva.comments.post')}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

// A comment text box that offers the document's persons when an "@" mention is being typed.
import { useLayoutEffect, useRef, useState } from 'react';
import { translate } from '../i18n/i18n';
import { insertMention, mentionAt, mentionCandidates, type Person, type User } from '../store/annotations';

export function MentionBox(props: {
  value: string;
  onChange: (text: string) => void;
  persons: readonly Person[];
  user: User | null;
  label: string;
  placeholder?: string;
  testId?: string;
  autoFocus?: boolean;
  rows?: number;
  /** A key the list did not take (Enter with Ctrl, Escape…); returning true consumes it. */
  onKey?: (event: React.KeyboardEvent<HTMLTextAreaElement>) => boolean;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  // The caret after a picked name: placed as soon as the new text is in the box, before any key.
  const pendingCaret = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (pendingCaret.current === null) return;
    ref.current?.setSelectionRange(pendingCaret.current, pendingCaret.current);
    pendingCaret.current = null;
  });
  const [caret, setCaret] = useState(props.value.length);
  const [index, setIndex] = useState(0);
  const [hiddenFor, setHiddenFor] = useState<string | null>(null);
  const mention = mentionAt(props.value, caret);
  const names = mention && hiddenFor !== props.value ? mentionCandidates(props.persons, props.user, mention.query) : [];
  const at = names.length ? index % names.length : 0;

  const pick = (name: string) => {
    if (!mention) return;
    const next = insertMention(props.value, mention, caret, name);
    props.onChange(next.text);
    setCaret(next.caret);
    setIndex(0);
    pendingCaret.current = next.caret;
  };

  return (
    <div className="relative">
      <textarea
        ref={ref}
        data-testid={props.testId}
        aria-label={props.label}
        placeholder={props.placeholder}
        autoFocus={props.autoFocus}
        rows={props.rows ?? 2}
        className="w-full resize-none rounded border border-ui-border bg-ui-bg px-1 py-0.5 text-sm"
        value={props.value}
        onChange={(event) => {
          props.onChange(event.target.value);
          setCaret(event.target.selectionStart ?? event.target.value.length);
          setIndex(0);
        }}
        onSelect={(event) => setCaret(event.currentTarget.selectionStart ?? 0)}
        onKeyDown={(event) => {
          if (names.length) {
            if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
              setIndex((at + (event.key === 'ArrowDown' ? 1 : names.length - 1)) % names.length);
            } else if ((event.key === 'Enter' && !event.ctrlKey && !event.metaKey) || event.key === 'Tab') {
              pick(names[at]);
            } else if (event.key === 'Escape') {
              setHiddenFor(props.value);
            } else {
              if (props.onKey?.(event)) event.preventDefault();
              return;
            }
            event.preventDefault();
            event.stopPropagation();
            return;
          }
          if (props.onKey?.(event)) {
            event.preventDefault();
            event.stopPropagation();
          }
        }}
      />
      {names.length > 0 && (
        <div role="listbox" data-testid="mention-list" aria-label={translate('norva.comments.mention')} className="absolute left-0 top-full z-40 w-full rounded border border-ui-border bg-ui-panel py-1 text-sm shadow-lg">
          {names.map((name, i) => (
            <div
              key={name}
              role="option"
              aria-selected={i === at}
              className={`cursor-default px-2 ${i === at ? 'bg-ui-hover' : ''}`}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(name);
              }}
            >
              {name}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

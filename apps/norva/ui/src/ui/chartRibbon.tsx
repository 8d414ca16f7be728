// The Insert tab's chart and sparkline buttons.
import { translate } from '../i18n/i18n';
import type { AppStore } from '../store/appStore';
import type { IconName } from './icons';
import { RibbonButton } from './ribbonKit';

const SPARK_KINDS: [kind: 'line' | 'column' | 'winLoss', label: string, icon: IconName][] = [
  ['line', 'norva.spark.line', 'sparkLine'],
  ['column', 'norva.spark.column', 'sparkColumn'],
  ['winLoss', 'norva.spark.winLoss', 'sparkWinLoss'],
];

export function sparklineInsertButtons(store: AppStore, loaded: boolean) {
  return SPARK_KINDS.map(([kind, label, icon]) => (
    <RibbonButton key={`spark-${kind}`} label={translate(label)} icon={icon} size="large" disabled={!loaded} onClick={() => store.openDialog({ kind: 'createSparklines', sparkKind: kind })} />
  ));
}

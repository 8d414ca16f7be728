// Insert Chart: the charts recommended for the selection, previewed on its data; a pick inserts one.
import { useEffect, useState } from 'react';
import { buildScene } from '../../chart/layout';
import { sceneToSvg, svgDataUrl } from '../../chart/svg';
import { translate } from '../../i18n/i18n';
import { DEFAULT_CHART, type Recommendation } from '../../store/charts';
import type { Chart } from '../../chart/record';
import { Dialog, Gallery, OkCancel } from '../kit';
import type { FeatureDialogProps } from './dialogProps';

const THUMB = { w: 140, h: 80 };
const PREVIEW = { w: 440, h: 264 };

export function RecommendedChartsDialog({ store, close }: FeatureDialogProps) {
  const [found, setFound] = useState<{ base: Chart | null; offers: Recommendation[] } | null>(null);
  const [at, setAt] = useState(0);
  useEffect(() => {
    let live = true;
    void store.charts.recommendations().then((result) => live && setFound(result));
    return () => {
      live = false;
    };
  }, [store]);
  const options = store.charts.sceneOptions();
  const image = (offer: Recommendation, size: { w: number; h: number }, thumbnail: boolean) => svgDataUrl(sceneToSvg(buildScene(offer.chart, offer.data, size.w, size.h, { ...options, thumbnail })));
  const insert = (chart: Chart) => {
    close();
    void store.charts.insertChart(chart);
  };
  const offers = found?.offers ?? [];
  const highlighted = offers[at];
  return (
    <Dialog open wide title={translate('norva.chart.insertChart')} onClose={close} testId="recommended-charts">
      <form
        className="flex flex-col gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          insert(highlighted?.chart ?? DEFAULT_CHART);
        }}
      >
        {!found ? (
          <p>{translate('norva.chart.loading')}</p>
        ) : !found.base ? (
          <p>{translate('norva.chart.noData')}</p>
        ) : (
          <div className="flex gap-3">
            <div
              className="max-h-[22rem] overflow-auto"
              onFocus={(event) => {
                const k = offers.findIndex((o) => o.preset === (event.target as HTMLElement).dataset.galleryId);
                if (k >= 0) setAt(k);
              }}
            >
              <Gallery
                label={translate('norva.chart.recommended')}
                columns={1}
                autoFocus
                selected={highlighted?.preset}
                items={offers.map((offer) => ({ id: offer.preset, label: translate(`norva.chart.t.${offer.preset}`), preview: <img src={image(offer, THUMB, true)} width={THUMB.w} height={THUMB.h} alt="" draggable={false} /> }))}
                hideLabels
                onPick={(id) => {
                  const offer = offers.find((o) => o.preset === id);
                  if (offer) insert(offer.chart);
                }}
              />
            </div>
            {highlighted && (
              <div className="flex flex-col gap-2">
                <p className="font-semibold">{translate(`norva.chart.t.${highlighted.preset}`)}</p>
                <img src={image(highlighted, PREVIEW, false)} width={PREVIEW.w} height={PREVIEW.h} alt={translate(`norva.chart.t.${highlighted.preset}`)} />
              </div>
            )}
          </div>
        )}
        <OkCancel onCancel={close} okDisabled={!found} spaced />
      </form>
    </Dialog>
  );
}

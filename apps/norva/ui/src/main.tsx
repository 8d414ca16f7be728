import { createRoot } from 'react-dom/client';
import { startLanguage } from './i18n/i18n';
import { LocaleProvider } from './i18n/LocaleProvider';
import { createBackend } from './platform/backend';
import { App } from './ui/App';
import { markStartup } from './platform/startupMarks';
import './styles.css';

markStartup('script');

async function start(): Promise<void> {
  const root = document.getElementById('root');
  if (!root) return;
  await startLanguage();
  // Outside the shell the desktop build has no backend: the failure is logged and nothing is mounted.
  const backend = await createBackend();
  createRoot(root).render(
    <LocaleProvider>
      <App backend={backend} />
    </LocaleProvider>,
  );
}

start().catch((error) => console.error(error));

import { createRoot } from 'react-dom/client';
import { createBackend } from './platform/backend';
import { App } from './ui/App';
import './styles.css';

async function start(): Promise<void> {
  const root = document.getElementById('root');
  if (!root) return;
  document.documentElement.lang = 'en';
  document.documentElement.dir = 'ltr';
  // Outside the shell the desktop build has no backend: the failure is logged and nothing is mounted.
  const backend = await createBackend();
  createRoot(root).render(<App backend={backend} />);
}

start().catch((error) => console.error(error));

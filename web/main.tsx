import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './ui/styles.css';
// Imported before the views: the translations are registered and the language chosen before anything renders.
import { i18n } from './locales';
// The platform flags are computed while this import is evaluated, so they hold from the first render on.
import { App } from './ui';
import { shareCloseTexts, suppressZoomGestures } from './platform';

// A pinch or a double tap would scale the whole page; it stays at scale 1 from the first gesture on.
suppressZoomGestures();

// The shell's question before a close that would cut a take short speaks the page's language.
const offerCloseTexts = () => shareCloseTexts((key) => i18n.t(key));
offerCloseTexts();
i18n.on('languageChanged', offerCloseTexts);

// The App's own start-up (settings, engine, full screen off) runs when it mounts.
const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

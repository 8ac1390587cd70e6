import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';

function App() {
  return <div className="app">Brevino</div>;
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

// The ads web API is a separate module, fetched only where ads exist (mobile builds).
if (/android|iphone|ipad|ipod/i.test(navigator.userAgent)) {
  void import('../plugins/placard/api/index');
}

// The web ad network's banner element of a browser deployment; nothing in the shell or in
// this build, whose web ad client is not configured.
import { useEffect, useRef } from 'react';
import { webAdClient, webAdScriptOrigin, webAdSlot } from '../config';
import { webAdsEnabled } from './ad-placement';

let scriptAdded = false;

/** Adds the web ad network's script to the page, once. */
export function injectWebAdScript(): void {
  if (scriptAdded) return;
  scriptAdded = true;
  const script = document.createElement('script');
  script.async = true;
  script.crossOrigin = 'anonymous';
  script.src = `${webAdScriptOrigin}/pagead/js/adsbygoogle.js?client=${webAdClient}`;
  document.head.appendChild(script);
}

type AdQueue = { adsbygoogle?: unknown[] };

function fillWebBanner(): void {
  injectWebAdScript();
  try {
    const w = window as unknown as AdQueue;
    (w.adsbygoogle = w.adsbygoogle ?? []).push({});
  } catch {
    // A refused fill leaves an empty banner; the page goes on.
  }
}

export interface WebBannerProps {
  show: boolean;
}

export function WebBanner({ show }: WebBannerProps) {
  const filled = useRef(false);
  useEffect(() => {
    if (!webAdsEnabled || !show || filled.current) return;
    // Filled the first time it shows; later changes only hide and show it.
    filled.current = true;
    fillWebBanner();
  }, [show]);
  if (!webAdsEnabled) return null;
  return (
    <div className="web-banner" hidden={!show} aria-hidden={show ? undefined : true}>
      <ins
        className="adsbygoogle"
        style={{ display: 'block', width: '100%', height: '100%' }}
        data-ad-client={webAdClient}
        data-ad-slot={webAdSlot}
        data-ad-format="horizontal"
        data-full-width-responsive="false"
      />
    </div>
  );
}

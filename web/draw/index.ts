export { InstrumentPalette, CaseColours, ChromeColours, laneColours, mixColour } from './palette';
export type { InstrumentPaletteRecord, BodyColours } from './palette';
export { roundedRectPath, intersectRects, sameRect, drawFittedLabel, drawFingerBadge, textWidth } from './canvas';
export type { Rect } from './canvas';
export { boardSize, layoutBoard, boardFlip, keyRect, layoutInstrument, mirrorRect } from './geometry';
export type { View, Flip, BoardSize, BoardLayout, InstrumentLayout, KeyRect } from './geometry';
export { isDarkButton, buttonLabel } from './labels';
export type { LabelStyle } from './labels';
export { drawBody, drawCase, drawCaseBody, drawBellows, drawScrew, chromeGradient } from './body';
export { drawBoardBackground, drawButtonDisc, drawKey, drawBoardPicture } from './buttons';
export type { BoardOptions, DiscOptions } from './buttons';
export { InstrumentRenderer } from './instrument';
export type { InstrumentDrawOptions } from './instrument';
export { drawHighlights, drawKeyHighlights, highlightColour, highlightText } from './highlights';
export type { HandStates } from './highlights';
export { LayerCache, maxLayersPerObject, piecesAround } from './layers';
export type { CanvasFactory, LayerCanvas, Layer, LayerTile, PixelRect } from './layers';
export { LanesRenderer, firstPressFrom } from './lanes';
export type { LanesDrawOptions, LanesBackdropOptions } from './lanes';
export {
  stageLayout, composeStage, zoomFrame, zoomedArea, drawStageBackground, drawCaptionBand, drawWatermark,
  captionFontSize, captionBandHeight, watermarkBandHeight, staffStripHeight,
} from './stage';
export type { ZoomArea, StageCaption, StageLook, StageParams, StageLayout, StageRenderers, StaffExtents } from './stage';
export {
  MusicGlyphs, accidentalGlyphs, accidentalGlyph, restGlyphs, restGlyph, flagUpGlyphs, flagDownGlyphs, flagGlyph,
  timeDigit, articulationGlyphs, dynamicGlyphs, dynamicText, loadMusicFont, musicFontReady, musicFontUrl,
  musicFontLicenseUrl, musicFontFamily,
} from './glyphs';
export type { AccidentalGlyph } from './glyphs';
export {
  StaffRenderer, drawStaff, staffExtents, staffSpace, headerWidth, keyTimeChangeAt, staffGeometry, StaffPalette,
  playheadColour,
} from './staff';
export type { KeyTimeChange, StaffOptions, StaffGeometry } from './staff';
export { chordLeftExtent } from './staff-notes';
export { StageBackground } from './stage';

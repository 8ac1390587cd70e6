// Web API of the ads bridge; its commands are wrapped here in a later step.
export const pluginName = 'placard';

/** Every tooltip of the app opens after the pointer has rested this long on its control. */
export const TOOLTIP_DELAY_MS = 300;

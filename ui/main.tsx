import "./chrome/styles/fonts.css";
import "./chrome/styles/tokens.css";
import "./chrome/styles/base.css";
import "./chrome/styles/chrome.css";
import "./core/session/session.css";
import { bootstrap } from "./core/bootstrap";

bootstrap();

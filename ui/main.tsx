import "./chrome/styles/fonts.css";
import "./chrome/styles/tokens.css";
import "./chrome/styles/base.css";
import "./chrome/styles/chrome.css";
import "./app/session/session.css";
import { bootstrap } from "./app/bootstrap";

bootstrap();

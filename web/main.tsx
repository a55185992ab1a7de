import "./core/styles.css";
import { startPage } from "./core/bootstrap";

startPage();

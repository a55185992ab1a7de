import "./core/styles.css";
import { apiClient } from "./core/api";
import { startPage } from "./core/bootstrap";
import { installPageOrderSlot } from "./orders/pageOrderSlot";

installPageOrderSlot(apiClient);
startPage();

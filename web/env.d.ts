/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly DROVIKA_PRODUCTION_API_URL: string;
  readonly DROVIKA_STAGING_API_URL: string;
  readonly DROVIKA_PUBLIC_SITE_URL: string;
  readonly DROVIKA_DEFAULT_SUPPORT_PHONE: string;
  readonly DROVIKA_WHATSAPP_URL: string;
  readonly DROVIKA_BUILD_PLATFORM: string;
}

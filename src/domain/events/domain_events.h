#pragma once

// Every domain event, for the subscribers that handle many of them.

#include "domain/events/collection_recorded_event.h"
#include "domain/events/hazelnut_escrow_created_event.h"
#include "domain/events/hazelnut_price_cut_event.h"
#include "domain/events/manual_debt_added_event.h"
#include "domain/events/order_cancelled_event.h"
#include "domain/events/order_created_event.h"
#include "domain/events/order_delivered_event.h"
#include "domain/events/order_preparing_event.h"
#include "domain/events/order_ready_event.h"
#include "domain/events/order_shipped_event.h"
#include "domain/events/payment_recorded_event.h"
#include "domain/events/sale_created_event.h"
#include "domain/events/sale_failed_event.h"
#include "domain/events/stock_changed_event.h"
